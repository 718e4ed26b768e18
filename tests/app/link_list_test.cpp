/*
 * Checks the link-list side of the program. RemoveOuterBlanks and TrimmedLinkText cut ASCII spaces
 * from the two ends of a Text. LinkListPath joins the fixed run directory and url.txt.
 * SaveLinkList writes the trimmed link box to that path and reports through SaveResult and the
 * status line. WriteWholeFile replaces a file whole or leaves it as it was, with no leftover
 * files. The fixtures fix the run directory and reset the injected write fault around each test,
 * because both are process-wide state.
 */
#include "app/link_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/run_directory.h"
#include "app/window_memory.h"
#include "support/temp_dir.h"
#include "system/process.h"
#include "system/save.h"

namespace sl {
namespace {

using test::FileNames;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Only the space character is cut, and only until the first other byte at each end, so a tab, CR
// or LF at an end protects every space behind it.
TEST(RemoveOuterBlanksTest, RemovesOnlySpacesAtTheVeryEnds) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""},
      {"    ", ""},
      {"  a b  ", "a b"},
      {"\t a \t", "\t a \t"},
      {"  http://a\r\n  b  \r\n  ", "http://a\r\n  b  \r\n"},
      {"\r\n x\r\n", "\r\n x\r\n"},
      {"\xe3\x80\x80x\xe3\x80\x80", "\xe3\x80\x80x\xe3\x80\x80"},  // ideographic spaces stay
  };
  for (const Case& c : cases) {
    Text t(c.in);
    RemoveOuterBlanks(t);
    // The input is echoed in quotes so that a failing case with blanks can be told apart.
    EXPECT_EQ(std::string(t.View()), c.out) << '"' << c.in << '"';
  }
}

// TrimmedLinkText changes its argument in place and also returns the trimmed value, so both must
// hold the same text.
TEST(TrimmedLinkTextTest, ShortensTheVariableAndReturnsACopy) {
  Text variable("  a\r\n  ");
  Text copy = TrimmedLinkText(variable);
  EXPECT_EQ(std::string(variable.View()), "a\r\n");
  EXPECT_EQ(std::string(copy.View()), "a\r\n");

  // An absent Text is kept apart from an empty one: trimming must not turn it into a present,
  // empty value, neither in the result nor in the variable.
  Text absent;
  EXPECT_TRUE(TrimmedLinkText(absent).IsAbsent());
  EXPECT_TRUE(absent.IsAbsent());
}

TEST(LinkListPathTest, IsTheRunDirectoryTheSeparatorAndUrlTxt) {
  // The run directory is global state that LinkListPath reads on each call; the save fixtures
  // below set it again in SetUp.
  FixRunDirectory("dir");
  EXPECT_EQ(std::string(LinkListPath().View()), std::string("dir") + PathSeparator() + "url.txt");
}

class SaveLinkListTest : public ::testing::Test {
 protected:
  // url.txt goes into the temporary directory. SaveResult is reset so a true value left by an
  // earlier test cannot pass a test whose save failed.
  void SetUp() override {
    ASSERT_FALSE(dir.Path().empty());
    FixRunDirectory(Text(dir.Str()));
    SaveResult = false;
  }
  // A fault left injected by an assertion that stopped a test early would make every later write
  // in the process fail.
  void TearDown() override { InjectWriteFault(WriteFault::kNone); }

  std::string UrlTxt() const { return dir.File("url.txt"); }
  // The success caption is a fixed prefix followed by the full path of url.txt.
  std::string SuccessMessage() const { return "写出文件成功：" + UrlTxt(); }

  TempDir dir;
  MemoryMainWindow window{TheMainWindowDesign(), {}};
};

TEST_F(SaveLinkListTest, WritesTheBoxWithoutOuterSpacesAndReportsThePath) {
  // Leading spaces and the three after the last CR LF go; the spaces around the second address
  // stay, as the expected file shows.
  window.Type(kLinkBox, "  http://a/1\r\n  http://a/2  \r\n   ");
  SaveLinkList(window);
  EXPECT_TRUE(SaveResult);
  EXPECT_EQ(ReadFile(UrlTxt()), "http://a/1\r\n  http://a/2  \r\n");
  EXPECT_EQ(window.Content(kStatusLine), SuccessMessage());
}

TEST_F(SaveLinkListTest, AnEmptyBoxWritesAnEmptyFile) {
  // The box was never typed into, so the save must truncate the existing file to zero bytes rather
  // than skip it.
  WriteFile(UrlTxt(), "old content");
  SaveLinkList(window);
  EXPECT_TRUE(SaveResult);
  EXPECT_EQ(ReadFile(UrlTxt()), "");
  EXPECT_EQ(window.Content(kStatusLine), SuccessMessage());
}

// The bytes are passed through without re-encoding. The second, shorter save must leave no tail of
// the longer first one.
TEST_F(SaveLinkListTest, BytesAreWrittenAsTheyAreAndAShorterSaveLeavesNoTrace) {
  const std::string bytes = "\xe4\xb8\xad\xe6\x96\x87\r\n\xd6\xd0\xce\xc4\r\n";  // UTF-8, then GBK
  window.Type(kLinkBox, bytes + "http://a/a-much-longer-line\r\n");
  SaveLinkList(window);
  ASSERT_TRUE(SaveResult);

  MemoryMainWindow second(TheMainWindowDesign(), {});
  second.Type(kLinkBox, bytes);
  SaveLinkList(second);
  EXPECT_TRUE(SaveResult);
  EXPECT_EQ(ReadFile(UrlTxt()), bytes);
}

TEST_F(SaveLinkListTest, AReadOnlyFileIsLeftAloneAndTheStatusKept) {
  window.Type(kLinkBox, "first\r\n");
  SaveLinkList(window);
  ASSERT_TRUE(SaveResult);
  ASSERT_TRUE(test::MakeReadOnly(UrlTxt()));

  // The box now differs from the file, so an unchanged file shows that the write was refused.
  window.AppendText(kLinkBox, "second\r\n");
  window.SetCaption(kStatusLine, "earlier caption");
  SaveLinkList(window);
  EXPECT_FALSE(SaveResult);
  EXPECT_EQ(ReadFile(UrlTxt()), "first\r\n");
  // A failed save leaves the status line alone rather than writing the success caption.
  EXPECT_EQ(window.Content(kStatusLine), "earlier caption");
}

TEST_F(SaveLinkListTest, AFailedWriteKeepsThePreviousListAndLeavesNoTemporaryFile) {
  WriteFile(UrlTxt(), "previous list\r\n");
  window.Type(kLinkBox, "new list\r\n");
  window.SetCaption(kStatusLine, "earlier caption");
  // Each stage of the write fails in turn. After every failure, only url.txt may remain in the
  // directory, so any temporary file must have been removed.
  for (WriteFault fault :
       {WriteFault::kWrite, WriteFault::kSync, WriteFault::kClose, WriteFault::kRename}) {
    InjectWriteFault(fault);
    SaveLinkList(window);
    EXPECT_FALSE(SaveResult) << static_cast<int>(fault);
    EXPECT_EQ(ReadFile(UrlTxt()), "previous list\r\n") << static_cast<int>(fault);
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"url.txt"});
    EXPECT_EQ(window.Content(kStatusLine), "earlier caption");
  }
  // Once the fault is cleared the same window saves, showing that the failures left nothing behind
  // that blocks the next save.
  InjectWriteFault(WriteFault::kNone);
  SaveLinkList(window);
  EXPECT_TRUE(SaveResult);
  EXPECT_EQ(ReadFile(UrlTxt()), "new list\r\n");
}

class WriteWholeFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.File("url.txt"); }
  TempDir dir;
  const ByteBuffer data{TextToBytes("a\r\nb\r\n")};
};

TEST_F(WriteWholeFileTest, ReplacesTheFileAndLeavesNothingElse) {
  WriteFile(Path(), "an older and longer content");
  // A longer file replaced by a shorter one, and then by an empty buffer, must end up with exactly
  // the new bytes.
  EXPECT_TRUE(WriteWholeFile(Text(Path()), data));
  EXPECT_EQ(ReadFile(Path()), "a\r\nb\r\n");
  EXPECT_TRUE(WriteWholeFile(Text(Path()), ByteBuffer()));
  EXPECT_EQ(ReadFile(Path()), "");
  EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"url.txt"});
}

TEST_F(WriteWholeFileTest, RefusesWhatCannotBeWrittenAndCreatesNothing) {
  // Absent path, missing parent directory, and a path ending in a separator: each must fail
  // without creating anything.
  EXPECT_FALSE(WriteWholeFile(Text(), data));
  EXPECT_FALSE(WriteWholeFile(Text(dir.File("missing") + PathSeparator() + "url.txt"), data));
  EXPECT_FALSE(WriteWholeFile(Text(dir.Str() + PathSeparator()), data));

  // A read-only url.txt keeps its content; a directory in its place fails.
  WriteFile(Path(), "kept");
  ASSERT_TRUE(test::MakeReadOnly(Path()));
  EXPECT_FALSE(WriteWholeFile(Text(Path()), data));
  EXPECT_EQ(ReadFile(Path()), "kept");
  std::filesystem::create_directory(dir.Path() / "dir.txt");
  // A directory in place of the target file must make the write fail.
  EXPECT_FALSE(WriteWholeFile(Text(dir.File("dir.txt")), data));
  std::vector<std::string> names = FileNames(dir.Path());
  // Sorted so the check does not rely on the order in which FileNames lists entries.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dir.txt", "url.txt"}));
}

}  // namespace
}  // namespace sl
