// The command-line program as a routine: its arguments in, its output and
// messages to the given streams, its exit status out (0 every document read,
// 1 some failed, 2 a usage error).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "web/transport.h"

namespace sl {

struct CliStreams {
  // Standard output: false when the bytes could not be written.
  std::function<bool(std::string_view)> out;
  std::function<void(std::string_view)> err;
  // Standard error is watched by a person: a live progress line goes there.
  bool errIsTerminal = false;
  // Reads standard input for the address "-"; false at its end.
  std::function<size_t(void* buffer, size_t size)> in;
};

// The exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int RunCli(const std::vector<std::string>& args, const CliStreams& streams, Transport& transport);

}  // namespace sl
