// The save on Windows: a file another program holds open, and names beyond
// the ANSI code page.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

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

TEST(SaveWin32Test, AFileOpenWithoutSharingIsRefusedWithItsReason) {
  TempDir dir;
  const std::string path = dir.File("list.txt");
  WriteFile(path, "in use");
  const std::wstring wide = (dir.Path() / "list.txt").wstring();
  // A share mode of 0 denies every later open of the file while this handle exists, as a program
  // holding the file exclusively would.
  const HANDLE other = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  FileSave save;
  // The handle is closed only after Begin has answered, so the refusal can only come from the
  // handle held open.
  EXPECT_EQ(save.Begin(path).Reason(), "in use by another program");
  CloseHandle(other);
  EXPECT_EQ(ReadFile(path), "in use");
  EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"list.txt"});
}

// The name reaches WriteWholeFile as UTF-8 bytes and is looked up through a wide-character call.
// The test passes only if the save converts the name to wide characters instead of reading it in
// the ANSI code page.
TEST(SaveWin32Test, ANameInUtf8ReachesTheSystemAsItsCharacters) {
  TempDir dir;
  // 链接 and a letter outside the Basic Multilingual Plane.
  const std::string name = "\xe9\x93\xbe\xe6\x8e\xa5-\xf0\x9f\x94\x97.txt";
  const FileStatus saved =
      WriteWholeFile(Text(dir.Str() + "\\" + name), ByteBuffer(TextToBytes(Text("x"))));
  ASSERT_TRUE(saved) << saved.Reason();
  const std::wstring wide = (dir.Path() / L"\u94fe\u63a5-\U0001F517.txt").wstring();
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
  // A single entry means no second file appeared under a mangled name and no temporary file stayed
  // behind.
  EXPECT_EQ(FileNames(dir.Path()).size(), 1u);
}

}  // namespace
}  // namespace sl
