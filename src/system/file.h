// The file primitives of the operating system that the save is built on: each
// does one step and says why it failed. One implementation file per platform
// (file_posix.cpp, file_win32.cpp); the order of the steps, the temporary
// file and the cleanup are the save's own (save.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace sl {

// The outcome of a step: done, or why not, in words for a message.
class FileStatus {
 public:
  FileStatus() = default;
  static FileStatus Failure(std::string reason) { return FileStatus(std::move(reason)); }
  bool Ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& Reason() const { return reason_; }

 private:
  explicit FileStatus(std::string reason) : ok_(false), reason_(std::move(reason)) {}
  bool ok_ = true;
  std::string reason_;
};

namespace file {

// An open file of the system, closed with the object.
class Handle {
 public:
  Handle() = default;
  explicit Handle(intptr_t native) : native_(native) {}
  Handle(Handle&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      native_ = std::exchange(other.native_, kNone);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  bool IsOpen() const { return native_ != kNone; }
  intptr_t Native() const { return native_; }
  // Closes now; false when the system reports that the close failed (on
  // some file systems the last data is written only then).
  bool Close();

  static constexpr intptr_t kNone = -1;

 private:
  intptr_t native_ = kNone;
};

// The file that a save replaces, as Inspect finds it.
struct Target {
  std::string path;    // the file itself: a symbolic link's final target
  std::string folder;  // where it lies, ending in its separator; empty for the current one
  std::string name;    // its name in that folder
  bool exists = false;
  // What the new file takes over from the old one: permissions and owner
  // (POSIX) or attributes (Windows).
  uint32_t attributes = 0;
  int64_t owner = -1;
  int64_t group = -1;
};

// Finds what `path` names and whether its content can be replaced: refused
// for an invalid name, a missing or read-only folder, something other than a
// file in its place, or a read-only file (no write permission at all counts
// so even for the superuser). A symbolic link is followed to the file it
// names, which gets the content; the link stays.
FileStatus Inspect(const std::string& path, Target& target);

// Opens the existing target, refused while another program holds it locked
// or open without sharing. The caller keeps `held` open until the replace.
FileStatus Hold(const Target& target, Handle& held);

// Creates the new file `path` for writing, with the target's attributes.
// `nameTaken` tells that a file of that name exists already: try another.
FileStatus CreateNew(const std::string& path, const Target& target, Handle& out, bool& nameTaken);

// Writes all `size` bytes at the file's current end.
FileStatus WriteAll(const Handle& file, const char* data, size_t size);

// Asks the system to put what was written on the disk itself.
FileStatus FlushToDisk(const Handle& file);

// Puts the file `from` in the place of the target in one step. Releases
// `held` first where the system refuses to replace an open file.
FileStatus Replace(const std::string& from, const Target& target, Handle& held);

// Removes the file; nothing is said when it is gone already.
void Remove(const std::string& path);

// A name beside the target, hidden where the system hides names, that is
// its own to this process and `serial`.
std::string TemporaryPath(const Target& target, uint32_t serial);

// The words for a full disk, the failure the tests inject.
std::string DiskFullReason();

}  // namespace file
}  // namespace sl
