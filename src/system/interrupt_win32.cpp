#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>

#include "system/codepage.h"
#include "system/interrupt.h"

namespace sl {

namespace {

// A path has at most 32767 UTF-16 units. Set before the handler may read it.
wchar_t removal[32768];
std::atomic<bool> armed{false};

// The statuses of the POSIX signals these events stand for: Ctrl+C for
// SIGINT, Ctrl+Break and the end of the session for SIGTERM, the console
// window closed for SIGHUP.
constexpr UINT kInterrupted = 130;
constexpr UINT kEnded = 143;
constexpr UINT kHungUp = 129;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  UINT status = 0;
  switch (event) {
    case CTRL_C_EVENT:
      status = kInterrupted;
      break;
    case CTRL_BREAK_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      status = kEnded;
      break;
    case CTRL_CLOSE_EVENT:
      status = kHungUp;
      break;
    default:
      return FALSE;
  }
  // The temporary file is open for writing, shared for deletion: it goes
  // with its last handle, when the process ends.
  if (armed.load()) DeleteFileW(removal);
  ExitProcess(status);
}

}  // namespace

void EndCleanlyOnInterrupt() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void RemoveOnInterrupt(const std::string& path) {
  armed.store(false);
  const std::u16string wide = codepage::ToWide(path);
  if (wide.size() >= sizeof removal / sizeof removal[0]) return;
  std::memcpy(removal, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  armed.store(true);
}

void ForgetOnInterrupt() { armed.store(false); }

}  // namespace sl
