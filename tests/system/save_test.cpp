// The save: refusals with their reasons, content written piece by piece,
// and the old file kept whenever the save does not finish.
#include "system/save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "system/process.h"

namespace sl {
namespace {

using test::FileNames;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.Path().empty()); }
  void TearDown() override { InjectWriteFault(WriteFault::kNone); }
  std::string Path() const { return dir.File("out.txt"); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names = FileNames(dir.Path());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir dir;
};

TEST_F(SaveTest, WhatCannotBeReplacedIsRefusedWithItsReasonAndNothingCreated) {
  std::filesystem::create_directory(dir.Path() / "folder");
  WriteFile(dir.File("read-only.txt"), "kept");
  ASSERT_TRUE(test::MakeReadOnly(dir.File("read-only.txt")));
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {"", "no file name"},
      {dir.File("missing") + PathSeparator() + "out.txt", "no such folder"},
      {dir.File("folder"), "not a regular file"},
      {dir.File("read-only.txt"), "read-only file"},
  };
  for (const Case& c : cases) {
    FileSave save;
    const FileStatus begun = save.Begin(c.path);
    EXPECT_FALSE(begun) << c.path;
    EXPECT_EQ(begun.Reason(), c.reason) << c.path;
    // Nothing to write to, and the same reason at the end.
    EXPECT_FALSE(save.Write("x"));
    EXPECT_EQ(save.Commit().Reason(), c.reason);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "read-only.txt"}));
  EXPECT_EQ(ReadFile(dir.File("read-only.txt")), "kept");
}

TEST_F(SaveTest, PiecesOfEverySizeMakeTheWholeContent) {
  WriteFile(Path(), std::string(300000, 'o'));
  // Small pieces around the size the save gathers, and a large one between.
  std::vector<std::string> pieces;
  for (int i = 0; i < 3000; ++i) pieces.push_back("http://a.test/" + std::to_string(i) + "\n");
  pieces.push_back(std::string(200000, 'L'));
  for (int i = 0; i < 3000; ++i) pieces.push_back(std::to_string(i));
  std::string whole;
  FileSave save;
  ASSERT_TRUE(save.Begin(Path()));
  for (const std::string& piece : pieces) {
    ASSERT_TRUE(save.Write(piece));
    whole += piece;
  }
  // Nothing of it shows before the end.
  EXPECT_EQ(ReadFile(Path())->size(), 300000u);
  const FileStatus committed = save.Commit();
  EXPECT_TRUE(committed) << committed.Reason();
  EXPECT_EQ(ReadFile(Path()), whole);
  EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
}

TEST_F(SaveTest, ASaveThatDoesNotFinishKeepsTheOldFileAndLeavesNothingBeside) {
  WriteFile(Path(), "old");
  {
    FileSave abandoned;
    ASSERT_TRUE(abandoned.Begin(Path()));
    ASSERT_TRUE(abandoned.Write(std::string(100000, 'n')));
    EXPECT_EQ(Names().size(), 2u);  // the temporary file beside it
  }
  EXPECT_EQ(ReadFile(Path()), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});

  // A failure on the way is the reason at the end, whatever came after it.
  for (WriteFault fault :
       {WriteFault::kWrite, WriteFault::kSync, WriteFault::kClose, WriteFault::kRename}) {
    FileSave save;
    ASSERT_TRUE(save.Begin(Path()));
    InjectWriteFault(fault);
    save.Write(std::string(100000, 'n'));
    save.Write("more");
    const FileStatus committed = save.Commit();
    InjectWriteFault(WriteFault::kNone);
    EXPECT_FALSE(committed) << static_cast<int>(fault);
    EXPECT_FALSE(committed.Reason().empty());
    EXPECT_EQ(ReadFile(Path()), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
  }
}

TEST_F(SaveTest, AFileMadeReadOnlyWhileTheContentIsWrittenIsKept) {
  WriteFile(Path(), "old");
  FileSave save;
  ASSERT_TRUE(save.Begin(Path()));
  ASSERT_TRUE(save.Write("new"));
  ASSERT_TRUE(test::MakeReadOnly(Path()));
  EXPECT_EQ(save.Commit().Reason(), "read-only file");
  EXPECT_EQ(ReadFile(Path()), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
}

}  // namespace
}  // namespace sl
