// The POSIX side of saving: the run directory of a program path, permissions,
// locks of other processes and a real failure of write().
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/link_list.h"
#include "app/run_directory.h"
#include "support/temp_dir.h"
#include "system/process.h"
#include "system/save.h"

namespace sl {
namespace {

using test::FileNames;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(ProgramDirectoryTest, CutsAtTheLastSeparator) {
  struct Case {
    const char* path;
    const char* dir;
  };
  const Case cases[] = {
      {"/opt/tools/sitemap-links", "/opt/tools"},
      {"/sitemap-links", ""},
      {"sitemap-links", ""},
      {"/opt/\xe5\xb7\xa5\xe5\x85\xb7/x", "/opt/\xe5\xb7\xa5\xe5\x85\xb7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(ProgramDirectoryOf(c.path).View()), c.dir) << c.path;
  }
  // A program at the root writes /url.txt.
  FixRunDirectory("");
  EXPECT_EQ(std::string(LinkListPath().View()), "/url.txt");
}

class FileWritePosixTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.File("url.txt"); }
  TempDir dir;
  const ByteBuffer data{TextToBytes("a\r\nb\r\n")};
};

TEST_F(FileWritePosixTest, ReplacesTheFileAndKeepsItsPermissions) {
  WriteFile(Path(), "old");
  ASSERT_EQ(chmod(Path().c_str(), 0640), 0);
  EXPECT_TRUE(WriteWholeFile(Text(Path()), data));
  EXPECT_EQ(ReadFile(Path()), "a\r\nb\r\n");
  struct stat st {};
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"url.txt"});
}

TEST_F(FileWritePosixTest, AReadOnlyDirectoryIsLeftAlone) {
  // A directory without write permission counts as read-only, also for root.
  std::filesystem::create_directory(dir.Path() / "ro");
  ASSERT_EQ(chmod(dir.File("ro").c_str(), 0555), 0);
  EXPECT_FALSE(WriteWholeFile(Text(dir.File("ro/url.txt")), data));
  EXPECT_TRUE(FileNames(dir.Path() / "ro").empty());

  // So does a url.txt without any write bit.
  WriteFile(Path(), "kept");
  ASSERT_EQ(chmod(Path().c_str(), 0444), 0);
  EXPECT_FALSE(WriteWholeFile(Text(Path()), data));
  EXPECT_EQ(ReadFile(Path()), "kept");
}

// Holds a lock on `path` in a child process until the returned pipe is closed.
struct LockHolder {
  pid_t pid = -1;
  int release = -1;
};

LockHolder HoldLockInChild(const std::string& path, bool posixRecordLock) {
  int ready[2];
  int release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    alarm(30);  // never outlives a stuck test
    close(ready[0]);
    close(release[1]);
    int fd = open(path.c_str(), O_RDWR);
    bool locked = false;
    if (posixRecordLock) {
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      locked = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
    } else {
      locked = fd >= 0 && flock(fd, LOCK_EX) == 0;
    }
    char c = locked ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char c = 'n';
  (void)!read(ready[0], &c, 1);
  close(ready[0]);
  if (c != 'y') {
    close(release[1]);
    waitpid(pid, nullptr, 0);
    return {};
  }
  return {pid, release[1]};
}

TEST_F(FileWritePosixTest, AFileLockedByAnotherProgramIsLeftAlone) {
  for (bool recordLock : {false, true}) {
    WriteFile(Path(), "locked");
    LockHolder holder = HoldLockInChild(Path(), recordLock);
    ASSERT_GT(holder.pid, 0);
    EXPECT_FALSE(WriteWholeFile(Text(Path()), data)) << recordLock;
    EXPECT_EQ(ReadFile(Path()), "locked");
    close(holder.release);
    waitpid(holder.pid, nullptr, 0);
    EXPECT_TRUE(WriteWholeFile(Text(Path()), data));
  }
  EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"url.txt"});
}

// A real failure on the way: a file-size limit makes write() fail with EFBIG.
// Run in a child process, which alone gets the limit.
int WriteBeyondFileSizeLimit(const TempDir& dir, const std::string& path) {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  limit.rlim_cur = 4096;
  limit.rlim_max = 4096;
  setrlimit(RLIMIT_FSIZE, &limit);
  const ByteBuffer big(std::vector<uint8_t>(64 * 1024, 'x'));
  bool failed = !WriteWholeFile(Text(path), big);
  bool kept = ReadFile(path) == "previous";
  bool clean = FileNames(dir.Path()).size() == 1;
  return failed && kept && clean ? 0 : 1;
}

TEST_F(FileWritePosixTest, AFileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
  WriteFile(Path(), "previous");
  EXPECT_EXIT(_exit(WriteBeyondFileSizeLimit(dir, Path())), ::testing::ExitedWithCode(0), "");
}

// A real full disk: a file system of 64 KiB of its own, mounted in a mount
// namespace of a child process, which alone sees it. The new content is
// larger than the room left, so the write fails half-way; url.txt keeps its
// old bytes and no temporary file is left. Exit codes: 0 held, 1 broke,
// 77 no file system could be made here (no right to mount).
constexpr int kCannotMount = 77;

bool WriteMap(const char* file, const std::string& line) {
  std::ofstream out(file);
  out << line;
  out.flush();
  return static_cast<bool>(out);
}

int WriteOntoAFullDisk(const std::string& mountPoint) {
  // As root a namespace of mounts is enough; otherwise one inside a user
  // namespace of our own, where this process is root.
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kCannotMount;
    WriteMap("/proc/self/setgroups", "deny");
    if (!WriteMap("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteMap("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return kCannotMount;
    }
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kCannotMount;
  if (mount("sl-full-disk", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
            "size=64k,mode=0700") != 0) {
    return kCannotMount;
  }
  const std::string path = mountPoint + "/url.txt";
  WriteFile(path, "previous");
  // Twice the file system's size: the write runs out of room half-way.
  const ByteBuffer big(std::vector<uint8_t>(128 * 1024, 'x'));
  const bool failed = !WriteWholeFile(Text(path), big);
  const bool kept = ReadFile(path) == "previous";
  const bool clean = FileNames(mountPoint) == std::vector<std::string>{"url.txt"};
  // And a save that fits still works there.
  const bool fits = WriteWholeFile(Text(path), ByteBuffer(std::vector<uint8_t>(1024, 'y'))) &&
                    ReadFile(path) == std::string(1024, 'y');
  return failed && kept && clean && fits ? 0 : 1;
}

TEST_F(FileWritePosixTest, AFullFileSystemFailsTheWriteAndKeepsTheOldFile) {
  const std::string mountPoint = dir.File("small-disk");
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0700), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(30);  // never outlives a stuck test
    _exit(WriteOntoAFullDisk(mountPoint));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount) {
    GTEST_SKIP() << "no file system of its own can be mounted here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The mount lived and died with the child's namespace.
  EXPECT_TRUE(FileNames(mountPoint).empty());
}

}  // namespace
}  // namespace sl
