#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <mutex>

#include "system/codepage.h"
#include "system/console.h"

namespace sl {

namespace {

// The length of `bytes` without an incomplete UTF-8 sequence at its end,
// which waits for the rest of its bytes.
size_t CompleteLength(std::string_view bytes) {
  // A sequence has at most four bytes: look at the last three for its start.
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

// One standard stream: a console gets UTF-16 through WriteConsoleW, which
// shows every character whatever the console's code page; anything else
// (a file, a pipe) gets the bytes as they are.
class StandardStream {
 public:
  StandardStream(std::FILE* file, DWORD id) : file_(file), id_(id) {}

  bool Write(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (!checked_) {
      handle_ = GetStdHandle(id_);
      DWORD mode = 0;
      console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
                 GetConsoleMode(handle_, &mode) != FALSE;
      checked_ = true;
    }
    if (!console_) return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    std::fflush(file_);
    pending_.append(bytes);
    const size_t complete = CompleteLength(pending_);
    const std::u16string wide = codepage::ToWide(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    const auto* data = reinterpret_cast<const wchar_t*>(wide.data());
    size_t left = wide.size();
    while (left > 0) {
      // WriteConsoleW takes a DWORD count and is happiest with modest pieces.
      const DWORD piece = static_cast<DWORD>(left < 8192 ? left : 8192);
      DWORD written = 0;
      if (!WriteConsoleW(handle_, data, piece, &written, nullptr) || written == 0) return false;
      data += written;
      left -= written;
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::FILE* file_;
  DWORD id_;
  bool checked_ = false;
  bool console_ = false;
  HANDLE handle_ = nullptr;
  std::string pending_;
};

StandardStream& Output() {
  static StandardStream stream(stdout, STD_OUTPUT_HANDLE);
  return stream;
}

StandardStream& Error() {
  static StandardStream stream(stderr, STD_ERROR_HANDLE);
  return stream;
}

}  // namespace

void PrepareStandardStreams() {
  // A gzipped sitemap on standard input holds CR LF pairs and ^Z bytes.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// The arguments as the system holds them, in UTF-16: argv has them in the
// ANSI code page, which cannot hold every name.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view arg(wide[i]);
    args.push_back(codepage::FromWide(std::u16string(arg.begin(), arg.end())));
  }
  LocalFree(wide);
  return args;
}

bool WriteStandardOutput(std::string_view bytes) { return Output().Write(bytes); }

void WriteStandardError(std::string_view bytes) {
  Error().Write(bytes);
  std::fflush(stderr);
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

// fopen takes names in the ANSI code page, which cannot hold every name.
std::FILE* OpenFileForReading(const std::string& path) {
  const std::u16string wide = codepage::ToWide(path);
  return _wfopen(std::wstring(wide.begin(), wide.end()).c_str(), L"rb");
}

// The C library's tmpfile() writes to the root of the drive, where users may
// not: a file in the user's temporary folder instead, deleted on close.
std::FILE* OpenTemporaryFile() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return nullptr;
  wchar_t name[MAX_PATH];
  if (GetTempFileNameW(folder, L"slc", 0, name) == 0) return nullptr;
  const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "w+b");
  if (!file) _close(fd);
  return file;
}

}  // namespace sl
