// The end of the program by an interrupt: Ctrl+C (SIGINT), a request to end
// (SIGTERM), the terminal gone (SIGHUP); on Windows Ctrl+C, Ctrl+Break and
// the console window closed. The temporary file of the save in progress is
// removed first, so that an interrupted save leaves the old file as it was
// and nothing beside it. One implementation file per platform.
#pragma once

#include <string>

namespace sl {

// From now on an interrupt removes the save's temporary file and ends the
// program with the status a shell shows for it: 130 for Ctrl+C, 143 for a
// request to end, 129 for a terminal or console gone.
void EndCleanlyOnInterrupt();

// The temporary file an interrupt removes: one at a time, the latest named.
void RemoveOnInterrupt(const std::string& path);

// Nothing to remove any more.
void ForgetOnInterrupt();

}  // namespace sl
