/*
 * Runs the process from start to end. It initialises OLE, fixes the run directory from the
 * program's path and makes it current, then sets up globals and registers ExitCleanup. Next it
 * loads MainWindow and runs the message loop until the window is destroyed. End routines, held in
 * a file-local vector, run once after the loop, before OLE is uninitialised.
 */
#include "app/shell.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/extraction.h"
#include "app/run_directory.h"
#include "regex/automation.h"
#include "system/process.h"

namespace sl {

namespace {
std::vector<void (*)()> endRoutines;
}  // namespace

void RegisterEndRoutine(void (*routine)()) {
  // Duplicates are found by pointer comparison, so a second registration keeps the first one's
  // place.
  if (std::find(endRoutines.begin(), endRoutines.end(), routine) == endRoutines.end()) {
    endRoutines.push_back(routine);
  }
}

void RunEndRoutines() {
  std::vector<void (*)()> routines;
  // The list is swapped out first, so a routine registered while these run goes into the new,
  // empty list and is not run in this pass.
  routines.swap(endRoutines);
  for (auto routine : routines) routine();
}

bool LoadMainWindow(WindowSystem& windows, const MainWindowDesign& design, MainWindowEvents events,
                    std::string& error) {
  MainWindow* window = windows.CreateMainWindow(design, std::move(events.extractClicked), error);
  // The created event is not raised and nothing is shown.
  if (window == nullptr) return false;
  if (events.created) events.created(*window);
  windows.ShowMainWindow();
  return true;
}

int RunShell(WindowSystem& windows) {
  automation::OleInitialize();

  FixRunDirectory(ProgramDirectoryOf(ProgramFilePath()));
  MakeCurrentDirectory(RunDirectory());

  InitGlobals();
  RegisterEndRoutine(&ExitCleanup);

  std::string error;
  MainWindowEvents events{.created = &OnMainWindowCreated, .extractClicked = &OnExtractClicked};
  if (!LoadMainWindow(windows, TheMainWindowDesign(), std::move(events), error)) {
    ReportFatalError("sitemap-links: cannot create the main window: " + error);
    // Returning here skips RunEndRoutines and OleUninitialize, so ExitCleanup does not run.
    return kFatalStartupExitCode;
  }

  windows.RunMessageLoop();

  RunEndRoutines();
  automation::OleUninitialize();
  return 0;
}

}  // namespace sl
