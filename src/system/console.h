// What the command-line program needs from the operating system beyond the
// C library: the kind of its standard streams, the replacement of a file and
// scratch files.
// One implementation file per platform.
#pragma once

#include <cstdio>
#include <string>

namespace sl {

// Standard output takes bytes as they are (no line-end translation) and a
// console shows UTF-8.
void PrepareStandardStreams();

// Standard error is a terminal (or console) a person watches.
bool StandardErrorIsTerminal();

// Puts the file `from` in the place of `to`, replacing it in one step.
bool MoveFileOver(const std::string& from, const std::string& to);

// A new file for reading and writing in the system's place for temporary
// files, gone once closed or the program ends; null when none can be made.
std::FILE* OpenTemporaryFile();

}  // namespace sl
