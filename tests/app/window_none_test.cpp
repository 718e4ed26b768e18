// The program built without a window: the shell stops at start-up with the
// reason, exit code -1, and the end routines never run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/extraction.h"
#include "app/main_window.h"
#include "app/shell.h"
#include "regex/automation.h"

namespace sl {
namespace {

TEST(NoWindowTest, CreationFailsWithTheReason) {
  auto windows = MakeNativeWindowSystem();
  std::string error;
  EXPECT_EQ(windows->CreateMainWindow(TheMainWindowDesign(), {}, error), nullptr);
  EXPECT_EQ(error, "the window of the Windows program is not built yet");
}

TEST(NoWindowTest, TheShellStopsWithMinusOneAndTheMessage) {
  const auto before = std::filesystem::current_path();
  auto windows = MakeNativeWindowSystem();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunShell(*windows), -1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::filesystem::current_path(before);
  EXPECT_NE(err.find("cannot create the main window: the window of the Windows program is not "
                     "built yet"),
            std::string::npos)
      << err;
  EXPECT_TRUE(LinkMatcher) << "ExitCleanup must not run";

  // What the process end would have thrown away.
  RunEndRoutines();
  automation::OleUninitialize();
}

}  // namespace
}  // namespace sl
