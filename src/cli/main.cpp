// sitemap-links-cli: the page addresses of whole sites from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/run.h"
#include "system/console.h"
#include "system/interrupt.h"

int main(int argc, char** argv) {
  sl::PrepareStandardStreams();
  // An interrupted -o run leaves its output file as it was.
  sl::EndCleanlyOnInterrupt();
  const std::vector<std::string> args = sl::ProgramArguments(argc, argv);
  sl::CliStreams streams;
  streams.out = sl::WriteStandardOutput;
  streams.err = sl::WriteStandardError;
  streams.in = [](void* buffer, size_t size) { return std::fread(buffer, 1, size, stdin); };
  streams.errIsTerminal = sl::StandardErrorIsTerminal();
  int status = sl::RunCli(args, streams, sl::DefaultTransport());
  if (std::fflush(stdout) != 0 && status == 0) status = 1;
  return status;
}
