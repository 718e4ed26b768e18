#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "system/interrupt.h"

namespace sl {

namespace {

// Set before the handler may read it: the handler can neither allocate nor
// wait for a lock.
char removal[PATH_MAX + 1];
std::atomic<bool> armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int signal) {
  if (armed.load()) unlink(removal);
  // Ended by the signal itself, with its default action: a shell shows 128
  // plus its number and stops a loop the program ran in, as for any program
  // stopped so.
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void EndCleanlyOnInterrupt() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    // A signal the program was started to ignore (nohup, a background job)
    // stays ignored.
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

void RemoveOnInterrupt(const std::string& path) {
  armed.store(false);
  // A name too long for the buffer is left behind rather than cut.
  if (path.size() >= sizeof removal) return;
  std::memcpy(removal, path.c_str(), path.size() + 1);
  armed.store(true);
}

void ForgetOnInterrupt() { armed.store(false); }

}  // namespace sl
