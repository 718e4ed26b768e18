/*
 * Implements the file steps with POSIX calls, each turning a failed call's errno into its strerror
 * text. Inspect fills the Target that every later step reads; Hold opens and lock-probes the
 * existing file, CreateNew makes the new one beside it, WriteAll and FlushToDisk fill it, and
 * Replace renames it over the target. The flock taken in Hold belongs to the held descriptor and
 * lasts until that Handle closes.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "system/file.h"

namespace sl::file {

namespace {

FileStatus SystemFailure(int error) { return FileStatus::Failure(std::strerror(error)); }

int Fd(const Handle& handle) { return static_cast<int>(handle.Native()); }

bool HasNoWriteBit(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// Another program holds a lock on the file: an flock, or a POSIX record lock
// (fcntl, lockf) of another process anywhere in it. The flock taken here
// lasts as long as the descriptor.
bool LockedByOther(int fd) {
  // Any failure of the non-blocking exclusive flock counts as a lock held elsewhere. F_GETLK then
  // asks whether a write lock over the whole file (a length of 0 reaches the end) would conflict;
  // locks of this process never conflict, so only other processes show. When the query itself
  // fails, the file is taken as unlocked.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return true;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  if (fcntl(fd, F_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

}  // namespace

bool Handle::Close() {
  if (native_ == kNone) return true;
  // The member becomes kNone before the close, so a later Close or the destructor never closes the
  // descriptor twice; an already closed handle reports success.
  return ::close(static_cast<int>(std::exchange(native_, kNone))) == 0;
}

FileStatus Inspect(const std::string& path, Target& target) {
  target = Target();
  if (path.empty()) return FileStatus::Failure("no file name");
  target.path = path;

  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    target.exists = true;
    if (S_ISLNK(st.st_mode)) {
      // realpath follows every link in the chain and gives an absolute path, so the folder and
      // name split below are those of the final file.
      std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                           &std::free);
      if (!resolved || stat(resolved.get(), &st) != 0) return SystemFailure(errno);
      target.path = resolved.get();
    }
    if (!S_ISREG(st.st_mode)) return FileStatus::Failure("not a regular file");
    // The write bits are checked apart from access because access grants root write permission
    // whatever the mode.
    if (HasNoWriteBit(st) || access(target.path.c_str(), W_OK) != 0) {
      return FileStatus::Failure("read-only file");
    }
    target.attributes = st.st_mode & 07777;
    target.owner = st.st_uid;
    target.group = st.st_gid;
  } else if (errno != ENOENT) {
    return SystemFailure(errno);
  }

  // For "/home/u/url.txt" the folder is "/home/u/" and the name "url.txt"; for "url.txt" the
  // folder is empty and is checked as "."; "dir/" leaves an empty name and is refused.
  const size_t slash = target.path.rfind('/');
  target.folder = slash == std::string::npos ? "" : target.path.substr(0, slash + 1);
  target.name = target.path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (target.name.empty()) return FileStatus::Failure("no file name");
  const std::string folder = target.folder.empty() ? "." : target.folder;
  struct stat folderSt {};
  if (stat(folder.c_str(), &folderSt) != 0) {
    return errno == ENOENT ? FileStatus::Failure("no such folder") : SystemFailure(errno);
  }
  if (!S_ISDIR(folderSt.st_mode)) return FileStatus::Failure("no such folder");
  // A folder without write permission counts as read-only, also for root.
  if (HasNoWriteBit(folderSt) || access(folder.c_str(), W_OK | X_OK) != 0) {
    return FileStatus::Failure("read-only folder");
  }
  return FileStatus();
}

FileStatus Hold(const Target& target, Handle& held) {
  held = Handle(::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!held.IsOpen()) return SystemFailure(errno);
  if (LockedByOther(Fd(held))) return FileStatus::Failure("locked by another program");
  return FileStatus();
}

FileStatus CreateNew(const std::string& path, const Target& target, Handle& out, bool& nameTaken) {
  // The umask shapes a new file's permissions as it would for the file itself.
  out = Handle(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  // O_EXCL makes the open fail with EEXIST when the name exists, so nameTaken is set only for that
  // case.
  if (!out.IsOpen()) {
    nameTaken = errno == EEXIST;
    return SystemFailure(errno);
  }
  if (target.exists) {
    // fchmod sets the old file's mode exactly, past the umask; a target that did not exist keeps
    // 0666 shaped by the umask.
    fchmod(Fd(out), static_cast<mode_t>(target.attributes));
    // Only the superuser may give a file away; others keep their own.
    if (geteuid() == 0) {
      [[maybe_unused]] int ignored =
          fchown(Fd(out), static_cast<uid_t>(target.owner), static_cast<gid_t>(target.group));
    }
  }
  return FileStatus();
}

FileStatus WriteAll(const Handle& file, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; EINTR
    // retries, and zero bytes written is reported as EIO instead of looping.
    const ssize_t n = ::write(Fd(file), data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemFailure(errno);
    }
    if (n == 0) return SystemFailure(EIO);
    done += static_cast<size_t>(n);
  }
  return FileStatus();
}

FileStatus FlushToDisk(const Handle& file) {
  return fsync(Fd(file)) == 0 ? FileStatus() : SystemFailure(errno);
}

// POSIX lets rename replace a file that is open, so held is left as it is; a temporary beside the
// target lies on the same file system, which rename needs.
FileStatus Replace(const std::string& from, const Target& target, Handle& /*held*/) {
  // The old file stays held (and locked) through the rename.
  return rename(from.c_str(), target.path.c_str()) == 0 ? FileStatus() : SystemFailure(errno);
}

void Remove(const std::string& path) { ::unlink(path.c_str()); }

std::string TemporaryPath(const Target& target, uint32_t serial) {
  // For folder "/home/u/", name "url.txt", process 4242 and serial 1234567 this gives
  // "/home/u/.url.txt.4242-234567.tmp".
  return target.folder + "." + target.name + "." + std::to_string(getpid()) + "-" +
         std::to_string(serial % 1000000) + ".tmp";
}

std::string DiskFullReason() { return std::strerror(ENOSPC); }

}  // namespace sl::file
