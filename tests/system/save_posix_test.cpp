// The save on POSIX: symbolic links and locks of other programs.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "system/save.h"

namespace sl {
namespace {

using test::FileNames;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Saving through a link must write the file at the end of the link chain and leave each link in
// place. The folder listings at the end show that no temporary file stays behind, either beside
// the links or beside the real file.
TEST(SavePosixTest, ASymbolicLinkStaysAndTheFileItNamesGetsTheContent) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() / "real");
  WriteFile(dir.File("real/list.txt"), "old");
  // A relative link, and a link to that link.
  ASSERT_EQ(symlink("real/list.txt", dir.File("link.txt").c_str()), 0);
  // second.txt names link.txt, so a save through it has to follow two links before it reaches
  // real/list.txt.
  ASSERT_EQ(symlink("link.txt", dir.File("second.txt").c_str()), 0);
  for (const char* name : {"link.txt", "second.txt"}) {
    const std::string content = std::string("through ") + name;
    const FileStatus saved =
        WriteWholeFile(Text(dir.File(name)), ByteBuffer(TextToBytes(Text(content))));
    EXPECT_TRUE(saved) << saved.Reason();
    // This is checked on every turn. A save that swapped the link for a regular file would fail
    // here, even if the content read back correctly.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / name));
    EXPECT_EQ(ReadFile(dir.File("real/list.txt")), content);
  }
  std::vector<std::string> names = FileNames(dir.Path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.txt", "real", "second.txt"}));
  // If list.txt is the only entry in real, then the temporary file the save made beside its target
  // was removed.
  EXPECT_EQ(FileNames(dir.Path() / "real"), std::vector<std::string>{"list.txt"});
}

TEST(SavePosixTest, ALockedFileIsRefusedWithItsReason) {
  TempDir dir;
  const std::string path = dir.File("list.txt");
  WriteFile(path, "locked");
  // Another open file description holds the lock, as another program would.
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Nothing else holds a lock on the file, so LOCK_EX is granted at once. The lock belongs to this
  // descriptor, not to the save's own open.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  FileSave save;
  EXPECT_EQ(save.Begin(path).Reason(), "locked by another program");
  // The lock is released only after Begin has answered, so the refusal can only come from the held
  // lock. The checks after it show the content and the folder are unchanged.
  close(fd);
  EXPECT_EQ(ReadFile(path), "locked");
  EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"list.txt"});
}

}  // namespace
}  // namespace sl
