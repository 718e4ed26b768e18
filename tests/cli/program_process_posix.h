// The built sitemap-links-cli started as a process of its own on POSIX, for
// what only a running process shows: signals, and standard output closed
// under it or failing.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "program_run.h"

namespace sl::testing_cli {

// Where the program's standard output goes.
enum class OutputTo {
  kFile,                    // read back into ProgramRun::out
  kFullDevice,              // /dev/full: every write fails
  kPipeClosedAfterOneLine,  // a reader that takes one line and goes, as `head -n 1`
};

class StartedProgram {
 public:
  // `ignoreBrokenPipe`: started with SIGPIPE ignored, as some shells and
  // services start programs, so that writes to a closed pipe fail instead.
  StartedProgram(const std::vector<std::string>& args, const std::string& input,
                 const std::string& folder, OutputTo output = OutputTo::kFile,
                 bool ignoreBrokenPipe = false);
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  // Kills the program if it still runs.
  ~StartedProgram();

  bool Started() const { return pid_ > 0; }
  void Signal(int signal);
  // Waits at most 60 s for the end.
  ProgramRun Finish();

 private:
  std::string in_, out_, err_;
  pid_t pid_ = -1;
  int pipe_ = -1;
  OutputTo output_;
};

}  // namespace sl::testing_cli
