// The life of the process: start-up, MainWindow and its message loop, the end.
#pragma once

#include <string>

#include "app/main_window.h"

namespace sl {

// Routines to run when the program ends, in the order of registration;
// registering one twice keeps one registration.
void RegisterEndRoutine(void (*routine)());
// Runs them, each once, and forgets them.
void RunEndRoutines();

// Loads MainWindow on `windows`: creates it hidden with its controls, raises
// `events.created` while it is still hidden, then shows it. False, with a
// reason in `error`, when it cannot be created.
bool LoadMainWindow(WindowSystem& windows, const MainWindowDesign& design, MainWindowEvents events,
                    std::string& error);

// The exit code of a fatal start-up error: -1, which a Windows parent reads as
// -1 (0xFFFFFFFF) and a POSIX parent as 255, the low byte.
inline constexpr int kFatalStartupExitCode = -1;

// Starts the system on `windows`, runs MainWindow until it is destroyed and
// ends in order. Returns the exit code: 0, or kFatalStartupExitCode when
// MainWindow cannot be created (then the end routines do not run).
int RunShell(WindowSystem& windows);

}  // namespace sl
