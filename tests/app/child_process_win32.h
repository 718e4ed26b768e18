// A second Windows program for the tests: started with pipes for its standard
// handles, its output read back, its end awaited for a bounded time.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <limits>
#include <string>
#include <utility>

namespace sl::test {

// The folder of this test program, where the build puts the other programs.
inline std::string ThisProgramFolder() {
  std::string path(32768, '\0');
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.substr(0, path.rfind('\\'));
}

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, 5000);
    }
    for (HANDLE h : {input_, output_, process_}) {
      if (h != nullptr) CloseHandle(h);
    }
  }

  // Starts `program` with `arguments` (already quoted as needed); standard
  // output and error both go to the output pipe.
  bool Start(const std::string& program, const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childInput = nullptr;
    HANDLE childOutput = nullptr;
    if (!CreatePipe(&childInput, &input_, &inherit, 0)) return false;
    if (!CreatePipe(&output_, &childOutput, &inherit, 0)) {
      CloseHandle(childInput);
      return false;
    }
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = childOutput;
    std::string commandLine = "\"" + program + "\" " + arguments;
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    CloseHandle(childInput);
    CloseHandle(childOutput);
    if (!started) return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
    return true;
  }

  DWORD Id() const { return id_; }

  // One line of the child's output without its line break; empty at the end.
  std::string ReadLine() {
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (line.size() < 65536 && ReadFile(output_, &c, 1, &got, nullptr) && got == 1 &&
           c != '\n') {
      if (c != '\r') line.push_back(c);
    }
    return line;
  }

  // The rest of the output, once the child has ended.
  std::string ReadAll() {
    std::string all;
    char buffer[4096];
    DWORD got = 0;
    while (all.size() < (1u << 20) && ReadFile(output_, buffer, sizeof buffer, &got, nullptr) &&
           got > 0) {
      all.append(buffer, got);
    }
    return all;
  }

  // Closes the child's standard input: the end of its input.
  void CloseInput() {
    if (input_ != nullptr) CloseHandle(std::exchange(input_, nullptr));
  }

  // The exit code once the child has ended, kNotEnded when it is still
  // running after `limitMs` (it is then ended): -1 is an exit code of its own.
  static constexpr int kNotEnded = std::numeric_limits<int>::min();
  int Wait(DWORD limitMs) {
    if (process_ == nullptr) return kNotEnded;
    if (WaitForSingleObject(process_, limitMs) != WAIT_OBJECT_0) {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, 5000);
      return kNotEnded;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
  }

 private:
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

}  // namespace sl::test
