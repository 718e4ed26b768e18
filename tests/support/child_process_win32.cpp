/*
 * Starts a second Windows program from UTF-8 names through the wide API. Its standard handles go
 * either to inheritable files or to two anonymous pipes, and the test's ends of those pipes are
 * kept in input_ and output_. ReadLine and ReadAll read the one pipe that carries both output and
 * error, each with a cap. Wait and the destructor both terminate a child that is still running and
 * then wait a bounded time for it. Start must succeed before reading or waiting.
 */
#include "support/child_process_win32.h"

#include <algorithm>
#include <utility>

namespace sl::test {

namespace {

// How long a child that is ended may take to go.
constexpr DWORD kEndingMs = 5000;
// The longest line ReadLine gathers and the most ReadAll reads: a child that
// writes without end cannot hold a test.
constexpr size_t kLongestLine = 64 * 1024;
// ReadAll checks the total before each 4096-byte read, so it can return up to 1 MiB + 4095 bytes.
constexpr size_t kMostOutput = 1 << 20;

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  // One wide unit per input byte always suffices: 1 UTF-8 byte gives 1 unit and 4 bytes give 2. A
  // failed conversion returns 0 and leaves the string empty.
  std::wstring out(utf8.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    out.data(), static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  // The first call, with no buffer, only measures the size. The second call fills the string.
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

HANDLE InheritableFile(const std::string& utf8, DWORD access, DWORD disposition) {
  // bInheritHandle TRUE lets CreateProcessW pass this handle to the child.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(Wide(utf8).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Accepts both null and INVALID_HANDLE_VALUE and then resets to null, so a second call, such as
// the destructor after CloseInput, does nothing.
void CloseIfOpen(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

}  // namespace

std::string ThisProgramFolder() {
  std::wstring path(32768, L'\0');  // the longest path Windows has
  // The string is trimmed to the count written. For example, C:\t\run.exe gives C:\t, with no
  // trailing backslash.
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return Utf8(path.substr(0, path.rfind(L'\\')));
}

ChildProcess::~ChildProcess() {
  // A zero timeout returns WAIT_TIMEOUT only while the child still runs.
  if (process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, kEndingMs);
  }
  for (HANDLE* h : {&input_, &output_, &process_}) CloseIfOpen(*h);
}

bool ChildProcess::Start(const std::string& program, const std::string& arguments) {
  return Start(program, arguments, Options{});
}

bool ChildProcess::Start(const std::string& program, const std::string& arguments,
                         const Options& options) {
  HANDLE childInput = nullptr;
  HANDLE childOutput = nullptr;
  HANDLE childError = nullptr;
  const bool toFiles =
      !options.inputFile.empty() || !options.outputFile.empty() || !options.errorFile.empty();
  if (toFiles) {
    childInput = InheritableFile(options.inputFile, GENERIC_READ, OPEN_EXISTING);
    childOutput = InheritableFile(options.outputFile, GENERIC_WRITE, CREATE_ALWAYS);
    childError = InheritableFile(options.errorFile, GENERIC_WRITE, CREATE_ALWAYS);
  } else {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&childInput, &input_, &inherit, 0)) return false;
    // Both ends of the first pipe are closed, leaving input_ null again.
    if (!CreatePipe(&output_, &childOutput, &inherit, 0)) {
      CloseIfOpen(childInput);
      CloseIfOpen(input_);
      return false;
    }
    // The test's ends of the pipes stay with the test.
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    // Error shares output's write end, so reads see both streams interleaved.
    childError = childOutput;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childInput;
  startup.hStdOutput = childOutput;
  startup.hStdError = childError;
  const std::wstring wideProgram = Wide(program);
  // The program is quoted as the first token of the command line; the arguments follow as given.
  std::wstring commandLine = L"\"" + wideProgram + L"\" " + Wide(arguments);
  const std::wstring folder = Wide(options.folder);
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr,
                                      TRUE, CREATE_NO_WINDOW, nullptr,
                                      folder.empty() ? nullptr : folder.c_str(), &startup, &info);
  // Nulled so the shared handle is closed once.
  if (childError == childOutput) childError = nullptr;
  // The test drops its copies of the child's ends; an open write end would keep ReadFile from ever
  // seeing the end of output.
  for (HANDLE* h : {&childInput, &childOutput, &childError}) CloseIfOpen(*h);
  if (!started) return false;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
  return true;
}

std::string ChildProcess::ReadLine() {
  std::string line;
  char c = 0;
  DWORD got = 0;
  // Reads byte by byte so nothing past the newline is consumed. The '\r' is dropped, so "ok\r\n"
  // gives "ok".
  while (line.size() < kLongestLine && ReadFile(output_, &c, 1, &got, nullptr) && got == 1 &&
         c != '\n') {
    if (c != '\r') line.push_back(c);
  }
  return line;
}

std::string ChildProcess::ReadAll() {
  std::string all;
  char buffer[4096];
  DWORD got = 0;
  while (all.size() < kMostOutput && ReadFile(output_, buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
    all.append(buffer, got);
  }
  return all;
}

// The child sees the end of input only because it never inherited this write end.
void ChildProcess::CloseInput() { CloseIfOpen(input_); }

int ChildProcess::Wait(DWORD limitMs) {
  if (process_ == nullptr) return kNotEnded;
  // On timeout or failure, the child is ended with code 1 and kNotEnded is returned.
  if (WaitForSingleObject(process_, limitMs) != WAIT_OBJECT_0) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, kEndingMs);
    return kNotEnded;
  }
  DWORD code = 0;
  // A code of 0xFFFFFFFF casts to -1, which is why kNotEnded is INT_MIN.
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

}  // namespace sl::test
