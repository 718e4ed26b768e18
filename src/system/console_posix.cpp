/*
 * Console functions for POSIX systems, where arguments and paths are already UTF-8 bytes and
 * streams need no translation. Standard streams and arguments pass through untouched, and the
 * scratch file is made with mkostemp and unlinked at once.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "system/console.h"

namespace sl {

void PrepareStandardStreams() {}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // argv[0] is the program's name and is skipped; with argc 0 the range is empty.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool WriteStandardOutput(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

void WriteStandardError(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

std::FILE* OpenFileForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

std::FILE* OpenTemporaryFile() {
  const char* folder = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkostemp replaces the six X's with a unique
  // suffix.
  std::string name = std::string(folder && *folder ? folder : "/tmp") + "/sitemap-links-cli.XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  // Nameless from now on: the file goes with its last descriptor.
  unlink(name.c_str());
  std::FILE* file = fdopen(fd, "w+b");
  if (!file) close(fd);
  return file;
}

}  // namespace sl
