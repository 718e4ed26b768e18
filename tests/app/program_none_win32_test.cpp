// sitemap-links.exe built without a window: started from a folder of its own,
// it says why it cannot run on its standard error and exits with -1, as a
// fatal start-up error does on Windows, having written nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/child_process_win32.h"
#include "support/temp_dir.h"

namespace sl {
namespace {

TEST(ProgramWithoutWindowTest, SaysTheWindowIsNotBuiltAndExitsWithMinusOne) {
  test::TempDir dir;
  const std::string program = dir.File("sitemap-links.exe");
  std::filesystem::copy_file(test::ThisProgramFolder() + "\\sitemap-links.exe", program);
  test::ChildProcess child;
  ASSERT_TRUE(child.Start(program, "--ignored arguments"));
  // GetExitCodeProcess gives 0xFFFFFFFF.
  EXPECT_EQ(child.Wait(30000), -1);
  const std::string output = child.ReadAll();
  EXPECT_NE(output.find("cannot create the main window: the window of the Windows program is not "
                        "built yet"),
            std::string::npos)
      << output;
  EXPECT_EQ(test::FileNames(dir.Path()), std::vector<std::string>{"sitemap-links.exe"});
}

}  // namespace
}  // namespace sl
