// What the command-line program needs from the operating system beyond the
// C library: the kind of its standard streams and scratch files.
// One implementation file per platform.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

// Standard input and output take bytes as they are (no line-end
// translation, no end at a ^Z byte).
void PrepareStandardStreams();

// The program's arguments after its name, in UTF-8: on Windows as the
// system has them (UTF-16), whatever the ANSI code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes UTF-8 bytes to standard output; false when they could not all be
// written. A Windows console gets them as its characters.
bool WriteStandardOutput(std::string_view bytes);

// The same for standard error, flushed at once; failures are not reported.
void WriteStandardError(std::string_view bytes);

// Standard error is a terminal (or console) a person watches.
bool StandardErrorIsTerminal();

// Opens the file named `path` (UTF-8) for reading bytes; null, with errno
// set, when it cannot. On Windows the name reaches the system as UTF-16.
std::FILE* OpenFileForReading(const std::string& path);

// A new file for reading and writing in the system's place for temporary
// files, gone once closed or the program ends; null when none can be made.
std::FILE* OpenTemporaryFile();

}  // namespace sl
