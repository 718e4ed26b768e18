// The program built without a window system (SL_WINDOW none, on either
// system layer): creating MainWindow fails with a reason the user can read,
// and the program stops at start-up. The reason keeps the words it had when
// the Windows build had no window yet: they are what such a build has always
// said, and what its users and scripts look for.
#include <memory>
#include <string>

#include "app/main_window.h"

namespace sl {

namespace {

class NoWindowSystem final : public WindowSystem {
 public:
  MainWindow* CreateMainWindow(const MainWindowDesign&, ClickHandler, std::string& error) override {
    error = "the window of the Windows program is not built yet";
    return nullptr;
  }
  void ShowMainWindow() override {}
  void RunMessageLoop() override {}
};

}  // namespace

std::unique_ptr<WindowSystem> MakeNativeWindowSystem() {
  return std::make_unique<NoWindowSystem>();
}

}  // namespace sl
