#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>
#include <utility>

#include "system/codepage.h"
#include "system/process.h"
#include "system/process_win32.h"

namespace sl {

size_t LastPathSeparator(std::string_view path, uint32_t codePage, std::string_view separators) {
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    // A lead byte takes the next byte with it, whatever its value (0x5C in 936).
    if (byte >= 0x80 && IsDBCSLeadByteEx(codePage, byte)) {
      ++i;
      continue;
    }
    if (separators.find(path[i]) != std::string_view::npos) found = i;
  }
  return found;
}

Text ProgramDirectoryOf(const Text& programPath, uint32_t codePage) {
  const std::string_view path = programPath.View();
  const size_t backslash = LastPathSeparator(path, codePage, "\\");
  if (backslash == std::string_view::npos) return Text();
  return Text(path.substr(0, backslash));
}

Text ModuleFilePath(uint32_t initialSize) {
  // A path has at most 32767 UTF-16 units.
  constexpr size_t kLongest = 32768;
  std::wstring buffer(initialSize > 0 ? initialSize : 1, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return Text();
    // A path that fills the whole buffer has been cut: ask again with more room.
    if (length < buffer.size()) {
      return Text(codepage::FromWide(std::u16string(buffer.begin(), buffer.begin() + length)));
    }
    if (buffer.size() > kLongest) return Text();
    buffer.resize(buffer.size() * 2);
  }
}

Text ProgramFilePath() { return ModuleFilePath(MAX_PATH); }

Text ProgramDirectoryOf(const Text& programPath) {
  return ProgramDirectoryOf(programPath, CP_UTF8);
}

bool MakeCurrentDirectory(const Text& directory) {
  // "D:" alone names the current directory of drive D, not its root; the
  // empty run directory is the root of the current drive, as "\url.txt" is.
  std::string dir(directory.View());
  if (dir.empty() || (dir.size() == 2 && dir[1] == ':')) dir += '\\';
  const std::u16string wide = codepage::ToWide(dir);
  return SetCurrentDirectoryW(std::wstring(wide.begin(), wide.end()).c_str()) != 0;
}

const char* PathSeparator() { return "\\"; }

void ReportFatalError(std::string_view message) {
  std::string line(message);
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE &&
      GetFileType(error) != FILE_TYPE_UNKNOWN) {
    line += "\r\n";
    // A console shows UTF-16 whatever its code page; a file or a pipe gets
    // the UTF-8 bytes.
    DWORD mode = 0;
    if (GetConsoleMode(error, &mode)) {
      const std::u16string wide = codepage::ToWide(line);
      DWORD shown = 0;
      WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &shown, nullptr);
      return;
    }
    const char* data = line.data();
    DWORD left = static_cast<DWORD>(line.size());
    DWORD written = 0;
    while (left > 0 && WriteFile(error, data, left, &written, nullptr) && written > 0) {
      data += written;
      left -= written;
    }
    return;
  }
  // Started from the desktop: no standard error to write to.
  const std::u16string wide = codepage::ToWide(line);
  MessageBoxW(nullptr, std::wstring(wide.begin(), wide.end()).c_str(), L"sitemap-links",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace sl
