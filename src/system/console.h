// What the command-line program needs from the operating system beyond the
// C library: the kind of its standard streams and scratch files.
// One implementation file per platform.
#pragma once

#include <cstdio>
#include <string>

namespace sl {

// Standard input and output take bytes as they are (no line-end
// translation, no end at a ^Z byte) and a console shows UTF-8.
void PrepareStandardStreams();

// Standard error is a terminal (or console) a person watches.
bool StandardErrorIsTerminal();

// A new file for reading and writing in the system's place for temporary
// files, gone once closed or the program ends; null when none can be made.
std::FILE* OpenTemporaryFile();

}  // namespace sl
