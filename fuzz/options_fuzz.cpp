// The command line of sitemap-links-cli, as any arguments give it: either a
// usage error, or options within their ranges and at least one address.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/options.h"
#include "fuzz_check.h"

// Builds up to 32 arguments from the input and parses them as the command line. The parsed options
// are checked only when the parser reports no usage error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  // About half the arguments are picked from these names: options, some with a value attached, a
  // lone "--" and "-". This way the parser meets its own syntax; the rest are random strings of up
  // to 64 bytes.
  static constexpr const char* kOptions[] = {"-o",
                                             "--output",
                                             "--format",
                                             "--unique",
                                             "--crlf",
                                             "--max-depth",
                                             "--max-size",
                                             "--concurrency",
                                             "--timeout",
                                             "--retries",
                                             "--retry-wait",
                                             "--user-agent",
                                             "--insecure",
                                             "-q",
                                             "--quiet",
                                             "--max-time",
                                             "--speed-limit",
                                             "--speed-time",
                                             "-h",
                                             "--version",
                                             "--",
                                             "-",
                                             "--timeout=",
                                             "--max-size=1K",
                                             "--format=csv"};
  std::vector<std::string> args;
  // While input remains, each pass takes at least the byte ConsumeBool reads, so the loop ends
  // when the input runs out or at 32 arguments.
  while (data.remaining_bytes() > 0 && args.size() < 32) {
    args.push_back(data.ConsumeBool() ? std::string(data.PickValueInArray(kOptions))
                                      : data.ConsumeRandomLengthString(64));
  }
  const sl::ParsedCommandLine parsed = sl::ParseCommandLine(args);
  // A rejected command line is an allowed outcome, and none of the range rules below apply to it.
  if (!parsed.error.empty()) return 0;
  const sl::CliOptions& o = parsed.options;
  // Unless help or version was asked for, a successful parse must leave at least one address to
  // read.
  SL_FUZZ_CHECK(o.help || o.version || !o.addresses.empty());
  // Whatever values the arguments gave, each numeric option must end inside these bounds, for
  // example concurrency 1 to 64 and retries 0 to 100.
  SL_FUZZ_CHECK(o.concurrency >= 1 && o.concurrency <= 64);
  SL_FUZZ_CHECK(o.maxDepth >= 0 && o.maxDepth <= 1000);
  SL_FUZZ_CHECK(o.maxSize > 0);
  SL_FUZZ_CHECK(o.timeout.count() >= 1);
  SL_FUZZ_CHECK(o.retries >= 0 && o.retries <= 100);
  SL_FUZZ_CHECK(o.retryWait.count() >= 0);
  return 0;
}
