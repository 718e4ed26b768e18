// The built sitemap-links-cli run as a user runs it: a process of its own,
// its standard input from bytes, its output and messages read back, its
// exit status as a shell shows it. One implementation file per platform.
#pragma once

#include <string>
#include <vector>

namespace sl::testing_cli {

struct ProgramRun {
  // The exit status, or 128 plus the signal that ended the program; -1 when
  // it could not be started or did not end in time (it is then killed).
  int status = -1;
  std::string out;
  std::string err;
};

// The program beside this test program (the build puts both there).
std::string CliProgramPath();

// Runs the program with `args` in `folder`, `input` on its standard input,
// for at most 60 s.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& input,
                      const std::string& folder);

}  // namespace sl::testing_cli
