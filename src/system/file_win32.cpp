#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <string>

#include "system/codepage.h"
#include "system/file.h"
#include "system/process_win32.h"

namespace sl::file {

namespace {

HANDLE Native(const Handle& handle) { return reinterpret_cast<HANDLE>(handle.Native()); }

Handle Own(HANDLE handle) {
  return Handle(handle == nullptr ? Handle::kNone : reinterpret_cast<intptr_t>(handle));
}

// Names are UTF-8 in the program and UTF-16 for the system, whatever the
// ANSI code page.
std::wstring Wide(const std::string& path) {
  const std::u16string wide = codepage::ToWide(path);
  return std::wstring(wide.begin(), wide.end());
}

FileStatus SystemFailure(DWORD error) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::u16string text;
  if (length > 0 && message != nullptr) text.assign(message, message + length);
  if (message != nullptr) LocalFree(message);
  std::string reason = codepage::FromWide(text);
  // The system's sentences end in a full stop and a line break.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(error);
  return FileStatus::Failure(reason);
}

// The final path of a symbolic link (or junction) to a file, in the form
// the user wrote paths in; empty when the system cannot tell.
std::string FinalPath(const std::wstring& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::wstring final(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
  CloseHandle(file);
  if (length == 0 || length >= final.size()) return std::string();
  final.resize(length);
  // "\\?\C:\x" is C:\x, "\\?\UNC\server\share" is \\server\share.
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    final = L"\\" + final.substr(7);
  } else if (final.rfind(L"\\\\?\\", 0) == 0) {
    final = final.substr(4);
  }
  return codepage::FromWide(std::u16string(final.begin(), final.end()));
}

}  // namespace

bool Handle::Close() {
  if (native_ == kNone) return true;
  return CloseHandle(reinterpret_cast<HANDLE>(std::exchange(native_, kNone))) != 0;
}

FileStatus Inspect(const std::string& path, Target& target) {
  target = Target();
  if (path.empty()) return FileStatus::Failure("no file name");
  target.path = path;

  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  target.exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!target.exists) {
    const DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) return FileStatus::Failure("no such folder");
    if (error != ERROR_FILE_NOT_FOUND) return SystemFailure(error);
  }
  // A symbolic link stays a link: the file it names gets the new content.
  if (target.exists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const std::string final = FinalPath(Wide(path));
    if (final.empty()) return SystemFailure(GetLastError());
    target.path = final;
    attributes = GetFileAttributesW(Wide(final).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return SystemFailure(GetLastError());
  }
  if (target.exists) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return FileStatus::Failure("not a regular file");
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return FileStatus::Failure("read-only file");
    // The new file takes over how the old one is shown and indexed.
    target.attributes = attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  }

  // The folder part keeps its separator: "D:\" + name, "\" + name, or the
  // current directory of the drive for "D:url.txt". UTF-8 has no byte of a
  // separator inside a character.
  const std::string& resolved = target.path;
  const size_t separator = LastPathSeparator(resolved, CP_UTF8, "\\/");
  size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  if (separator == std::string::npos && resolved.size() >= 2 && resolved[1] == ':') nameStart = 2;
  target.folder = resolved.substr(0, nameStart);
  target.name = resolved.substr(nameStart);
  if (target.name.empty()) return FileStatus::Failure("no file name");
  const std::string folder =
      target.folder.empty() || target.folder.back() == ':' ? target.folder + "." : target.folder;
  const DWORD folderAttributes = GetFileAttributesW(Wide(folder).c_str());
  if (folderAttributes == INVALID_FILE_ATTRIBUTES ||
      (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return FileStatus::Failure("no such folder");
  }
  return FileStatus();
}

FileStatus Hold(const Target& target, Handle& held) {
  // Without sharing reading or writing: a program that has the file open
  // makes this fail, and none can open it until the replace. Deleting stays
  // shared, for the move.
  held = Own(CreateFileW(Wide(target.path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (held.IsOpen()) return FileStatus();
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    return FileStatus::Failure("in use by another program");
  }
  return SystemFailure(error);
}

FileStatus CreateNew(const std::string& path, const Target& target, Handle& out, bool& nameTaken) {
  // Deleting is shared so that an interrupt can remove the file while it is
  // still open here.
  out =
      Own(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                      target.attributes != 0 ? target.attributes : FILE_ATTRIBUTE_NORMAL, nullptr));
  if (out.IsOpen()) return FileStatus();
  const DWORD error = GetLastError();
  nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
  return SystemFailure(error);
}

FileStatus WriteAll(const Handle& file, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    // WriteFile counts in 32 bits.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(Native(file), data + done, chunk, &written, nullptr)) {
      return SystemFailure(GetLastError());
    }
    if (written == 0) return SystemFailure(ERROR_WRITE_FAULT);
    done += written;
  }
  return FileStatus();
}

FileStatus FlushToDisk(const Handle& file) {
  return FlushFileBuffers(Native(file)) ? FileStatus() : SystemFailure(GetLastError());
}

FileStatus Replace(const std::string& from, const Target& target, Handle& held) {
  // The system refuses to replace a file that is open, ours included.
  held.Close();
  if (MoveFileExW(Wide(from).c_str(), Wide(target.path).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return FileStatus();
  }
  return SystemFailure(GetLastError());
}

void Remove(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

std::string TemporaryPath(const Target& target, uint32_t serial) {
  return target.folder + "~" + target.name + "." + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(serial % 1000000) + ".tmp";
}

std::string DiskFullReason() { return SystemFailure(ERROR_DISK_FULL).Reason(); }

}  // namespace sl::file
