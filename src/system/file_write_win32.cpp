#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "system/file_write.h"
#include "system/process_win32.h"

namespace sl {

namespace {

WriteFault injectedFault = WriteFault::kNone;

bool Injected(WriteFault step) {
  if (injectedFault != step) return false;
  SetLastError(ERROR_DISK_FULL);
  return true;
}

class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      if (Valid()) CloseHandle(handle_);
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~UniqueHandle() {
    if (Valid()) CloseHandle(handle_);
  }
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Closes now and tells whether the close succeeded.
  bool Close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE handle_;
};

// Removes the temporary file unless it has been moved into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) DeleteFileA(path_.c_str());
  }
  const std::string& Path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

bool WriteAll(HANDLE file, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    if (Injected(WriteFault::kWrite)) return false;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

// `folder` ends with its separator, or is empty for the current directory.
std::string TemporaryName(const std::string& folder, const std::string& name) {
  static std::minstd_rand generator{std::random_device{}()};
  return folder + "~" + name + "." + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(generator() % 1000000) + ".tmp";
}

}  // namespace

void InjectWriteFault(WriteFault fault) { injectedFault = fault; }

bool WriteWholeFile(const Text& path, const ByteBuffer& data) {
  if (path.IsEmpty()) return false;
  const std::string target(path.View());

  // The folder part keeps its separator: "D:\" + name, "\" + name, or the
  // current directory of the drive for "D:url.txt".
  const size_t separator = LastPathSeparator(target, GetACP(), "\\/");
  size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  if (separator == std::string::npos && target.size() >= 2 && target[1] == ':') nameStart = 2;
  const std::string folder = target.substr(0, nameStart);
  const std::string name = target.substr(nameStart);
  if (name.empty()) return false;

  // A missing folder, an invalid name, a folder or a read-only file in the
  // file's place: nothing to do.
  const DWORD attributes = GetFileAttributesA(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return false;
  }
  const DWORD folderAttributes =
      GetFileAttributesA((folder.empty() || folder.back() == ':' ? folder + "." : folder).c_str());
  if (folderAttributes == INVALID_FILE_ATTRIBUTES ||
      (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }

  // Held without sharing reading or writing from the check until just before
  // the move: a program that has url.txt open makes the open fail, and none
  // can open it half written. Deleting stays shared, for the move.
  UniqueHandle existing;
  if (exists) {
    existing = UniqueHandle(CreateFileA(target.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing.Valid()) return false;
  }

  // The new file gets the old one's attributes (hidden, archive and so on).
  const DWORD newAttributes =
      exists ? (attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED))
             : 0;
  std::unique_ptr<TemporaryFile> temporary;
  UniqueHandle out;
  for (int attempt = 0; attempt < 16 && !out.Valid(); ++attempt) {
    std::string candidate = TemporaryName(folder, name);
    out = UniqueHandle(CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   newAttributes != 0 ? newAttributes : FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
    if (out.Valid()) {
      temporary = std::make_unique<TemporaryFile>(std::move(candidate));
    } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      // A folder the user may not write into: nothing has been created.
      return false;
    }
  }
  if (!out.Valid()) return false;

  if (!WriteAll(out.Get(), data.Data(), static_cast<size_t>(data.Length()))) return false;
  if (Injected(WriteFault::kSync) || !FlushFileBuffers(out.Get())) return false;
  if (Injected(WriteFault::kClose)) return false;
  if (!out.Close()) return false;

  // The system refuses to replace a file that is open, ours included.
  if (existing.Valid()) existing.Close();
  if (Injected(WriteFault::kRename) ||
      !MoveFileExA(temporary->Path().c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return false;
  }
  temporary->Keep();
  return true;
}

}  // namespace sl
