// The Windows side of saving: the run directory by the code page's rules, the
// drive root, the read-only attribute, url.txt held open by another program,
// and a move that the system refuses.
#include "support/child_process_win32.h"
// After windows.h.
#include <aclapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/link_list.h"
#include "app/run_directory.h"
#include "support/temp_dir.h"
#include "system/process.h"
#include "system/process_win32.h"
#include "system/save.h"

namespace sl {
namespace {

using test::ChildProcess;
using test::FileNames;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(ProgramDirectoryTest, CutsAtTheLastBackslashByTheCodePagesRules) {
  struct Case {
    uint32_t codePage;
    const char* path;
    const char* dir;
  };
  const Case cases[] = {
      {65001, "C:\\Tools\\x.exe", "C:\\Tools"},
      {65001, "D:\\x.exe", "D:"},
      {65001, "x.exe", ""},
      {65001, "\\\\server\\share\\x.exe", "\\\\server\\share"},
      {65001, "C:\\\xe5\xb7\xa5\xe5\x85\xb7\\x.exe", "C:\\\xe5\xb7\xa5\xe5\x85\xb7"},
      // In 936 the second byte of 0x95 0x5C is no backslash.
      {936, "C:\\\x95\x5c\\x.exe", "C:\\\x95\x5c"},
      {936, "C:\\a\\\x95\x5cx.exe", "C:\\a"},
      {936, "\x95\x5cx.exe", ""},
      // In 1252 0x95 is a character of its own and the backslash after it counts.
      {1252, "C:\\a\\\x95\\x.exe", "C:\\a\\\x95"},
      {1252, "C:\\a\\\x95\x5cx.exe", "C:\\a\\\x95"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(ProgramDirectoryOf(c.path, c.codePage).View()), c.dir)
        << c.codePage << " " << c.path;
  }
}

TEST(ProgramDirectoryTest, ADriveRootGivesTheDriveAndItsUrlTxt) {
  EXPECT_EQ(std::string(ProgramDirectoryOf("D:\\sitemap-links.exe").View()), "D:");
  FixRunDirectory("D:");
  EXPECT_EQ(std::string(LinkListPath().View()), "D:\\url.txt");
  FixRunDirectory("C:\\Tools");
  EXPECT_EQ(std::string(LinkListPath().View()), "C:\\Tools\\url.txt");
}

TEST(ProgramFilePathTest, ABufferTooShortGrowsUntilThePathFits) {
  const std::string whole(ModuleFilePath(32768).View());
  ASSERT_GT(whole.size(), 8u);
  EXPECT_EQ(whole.substr(whole.size() - 4), ".exe");
  for (uint32_t size : {0u, 1u, 8u, static_cast<uint32_t>(whole.size()),
                        static_cast<uint32_t>(whole.size() + 1), 260u}) {
    EXPECT_EQ(std::string(ModuleFilePath(size).View()), whole) << size;
  }
  EXPECT_EQ(std::string(ProgramFilePath().View()), whole);
}

TEST(CurrentDirectoryTest, TheDriveRootBecomesCurrentForDColon) {
  const auto before = std::filesystem::current_path();
  char drive[3] = {before.string()[0], ':', '\0'};
  ASSERT_TRUE(MakeCurrentDirectory(drive));
  const std::string now = std::filesystem::current_path().string();
  std::filesystem::current_path(before);
  EXPECT_EQ(now, std::string(drive) + "\\");
}

TEST(ReportFatalErrorTest, GoesToStandardErrorWhenThereIsOne) {
  ::testing::internal::CaptureStderr();
  ReportFatalError("sitemap-links: a test of the fatal report");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("sitemap-links: a test of the fatal report"), std::string::npos) << err;
}

class FileWriteWin32Test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.Path().empty()); }
  std::string Path() const { return dir.File("url.txt"); }
  TempDir dir;
  const ByteBuffer data{TextToBytes("a\r\nb\r\n")};
};

TEST_F(FileWriteWin32Test, ReplacesTheFileAndKeepsItsAttributes) {
  WriteFile(Path(), "old");
  ASSERT_TRUE(SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(WriteWholeFile(Text(Path()), data));
  EXPECT_EQ(ReadFile(Path()), "a\r\nb\r\n");
  EXPECT_NE(GetFileAttributesA(Path().c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"url.txt"});
}

TEST_F(FileWriteWin32Test, TheReadOnlyAttributeOfTheFileKeepsItAsItWas) {
  WriteFile(Path(), "kept");
  ASSERT_TRUE(SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WriteWholeFile(Text(Path()), data));
  EXPECT_EQ(ReadFile(Path()), "kept");
  EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"url.txt"});
  SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The system does not honour the read-only attribute of a folder (the shell
// sets it on the Desktop and other customised folders): files are written there.
TEST_F(FileWriteWin32Test, TheReadOnlyAttributeOfAFolderDoesNotStopTheSave) {
  const std::string folder = dir.File("marked");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(WriteWholeFile(Text(folder + "\\url.txt"), data));
  EXPECT_EQ(ReadFile(folder + "\\url.txt"), "a\r\nb\r\n");
  SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Everyone is denied adding files to `folder`.
bool DenyNewFiles(const std::string& folder) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
    return false;
  }
  EXPLICIT_ACCESSA deny{};
  deny.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
  deny.grfAccessMode = DENY_ACCESS;
  deny.grfInheritance = NO_INHERITANCE;
  deny.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  deny.Trustee.ptstrName = static_cast<LPSTR>(everyone);
  PACL old = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL acl = nullptr;
  std::string name = folder;
  bool done =
      GetNamedSecurityInfoA(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &old, nullptr, &descriptor) == ERROR_SUCCESS &&
      SetEntriesInAclA(1, &deny, old, &acl) == ERROR_SUCCESS &&
      SetNamedSecurityInfoA(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, acl, nullptr) == ERROR_SUCCESS;
  if (acl != nullptr) LocalFree(acl);
  if (descriptor != nullptr) LocalFree(descriptor);
  FreeSid(everyone);
  return done;
}

TEST_F(FileWriteWin32Test, AFolderThatRefusesNewFilesIsLeftAlone) {
  const std::string folder = dir.File("closed");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(DenyNewFiles(folder));
  const std::string probe = folder + "\\probe";
  HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    DeleteFileA(probe.c_str());
    GTEST_SKIP() << "this system does not enforce folder permissions";
  }
  EXPECT_FALSE(WriteWholeFile(Text(folder + "\\url.txt"), data));
  EXPECT_TRUE(FileNames(folder).empty());
}

// url.txt open in another program: opened without any sharing, or shared for
// reading and writing only. Neither lets the save through, and once the other
// program lets go the save works.
TEST_F(FileWriteWin32Test, AFileHeldOpenByAnotherProgramIsLeftAlone) {
  const std::string helper = test::ThisProgramFolder() + "\\app_win32_helper.exe";
  for (const char* sharing : {"none", "readwrite"}) {
    WriteFile(Path(), "held");
    {
      ChildProcess holder;
      ASSERT_TRUE(holder.Start(helper, "hold \"" + Path() + "\" " + sharing)) << sharing;
      ASSERT_EQ(holder.ReadLine(), "held") << sharing;
      EXPECT_FALSE(WriteWholeFile(Text(Path()), data)) << sharing;
      EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"url.txt"}) << sharing;
      holder.CloseInput();
      EXPECT_EQ(holder.Wait(30000), 0) << sharing;
    }
    EXPECT_EQ(ReadFile(Path()), "held") << sharing;
    EXPECT_TRUE(WriteWholeFile(Text(Path()), data)) << sharing;
    EXPECT_EQ(ReadFile(Path()), "a\r\nb\r\n") << sharing;
  }
}

// A program that holds url.txt only to read its attributes, sharing
// everything, does not stop the exclusive open; the system then refuses to
// move the new content over a file that is open. The old content stays.
TEST_F(FileWriteWin32Test, AMoveTheSystemRefusesKeepsTheOldFile) {
  WriteFile(Path(), "previous");
  ChildProcess holder;
  ASSERT_TRUE(holder.Start(test::ThisProgramFolder() + "\\app_win32_helper.exe",
                           "hold \"" + Path() + "\" attributes"));
  ASSERT_EQ(holder.ReadLine(), "held");
  EXPECT_FALSE(WriteWholeFile(Text(Path()), data));
  EXPECT_EQ(ReadFile(Path()), "previous");
  EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"url.txt"});
  holder.CloseInput();
  EXPECT_EQ(holder.Wait(30000), 0);
}

}  // namespace
}  // namespace sl
