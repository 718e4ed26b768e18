/*
 * POSIX console helpers: no stream setup, a terminal test through isatty, and rename for moves.
 */
#include <stdio.h>
#include <unistd.h>

#include "cli/console.h"

namespace sl {

void PrepareStandardStreams() {}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

bool MoveFileOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace sl
