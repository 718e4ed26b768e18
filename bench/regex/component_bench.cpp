// The system's pattern over sitemaps of 5,000, 50,000 and 200,000 addresses
// (72 bytes an entry: 3.6 MB at 50,000), every sub-match read back, through
// each regular-expression component the process has: the system's own
// "VBScript.RegExp" where the automation runtime offers one (COM on Windows),
// and the built-in one. Prints medians, the time per match, its growth from
// the smallest sitemap, and the ratio of the two components in this run.
//
//   component_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "regex/automation.h"
#include "regex/automation_runtime.h"
#include "regex/component_registry.h"
#include "regex/regex_matcher.h"
#include "regex/regexp_component.h"
#include "text/text.h"
#include "timing.h"

namespace {

using sl::bench::Clock;
using sl::bench::Median;
using sl::bench::Seconds;

constexpr const char* kLocPattern = "<loc>(.*?)</loc>";
constexpr size_t kBytesPerEntry = 72;
constexpr int kSizes[] = {5'000, 50'000, 200'000};
// The length of every address.
constexpr int64_t kAddressBytes = sizeof "https://example.com/page/00000000" - 1;

sl::Text Sitemap(int addresses) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(addresses) * kBytesPerEntry);
  char entry[kBytesPerEntry + 1];
  for (int i = 0; i < addresses; ++i) {
    const int n = std::snprintf(entry, sizeof entry,
                                "<url><loc>https://example.com/page/%08d</loc></url>", i);
    std::string line(entry, static_cast<size_t>(n));
    line.append(kBytesPerEntry - 2 - line.size(), ' ');
    line += "\r\n";
    bytes += line;
  }
  return sl::Text(std::move(bytes));
}

struct Timing {
  double execute = 0;   // create the component and run the pattern
  double readBack = 0;  // every sub-match as text
};

// Median of `runs` runs; exits when a run finds the wrong number of links.
Timing Measure(const sl::Text& subject, int addresses, int runs) {
  std::vector<double> execute;
  std::vector<double> readBack;
  for (int run = 0; run < runs; ++run) {
    sl::RegexMatcher matcher;
    const auto start = Clock::now();
    matcher.CreateAndExecute(kLocPattern, subject, false, false, true, true);
    const int32_t count = matcher.MatchCount();
    const auto executed = Clock::now();
    int64_t bytes = 0;
    for (int32_t i = 1; i <= count; ++i) bytes += matcher.SubmatchText(i, 1).Length();
    const auto read = Clock::now();
    if (count != addresses || bytes != addresses * kAddressBytes) {
      std::fprintf(stderr, "component_bench: %d matches, %lld bytes for %d addresses\n", count,
                   static_cast<long long>(bytes), addresses);
      std::exit(1);
    }
    execute.push_back(Seconds(executed - start));
    readBack.push_back(Seconds(read - executed));
  }
  return {Median(execute), Median(readBack)};
}

std::vector<Timing> MeasureAll(const char* name, const std::vector<sl::Text>& sitemaps, int runs) {
  std::printf("%s\n", name);
  std::printf("  %9s %10s %10s %10s %12s %8s\n", "addresses", "execute s", "read s", "total s",
              "us/address", "growth");
  std::vector<Timing> timings;
  double firstPerAddress = 0;
  for (size_t i = 0; i < sitemaps.size(); ++i) {
    const Timing t = Measure(sitemaps[i], kSizes[i], runs);
    const double total = t.execute + t.readBack;
    const double perAddress = total / kSizes[i] * 1e6;
    if (i == 0) firstPerAddress = perAddress;
    std::printf("  %9d %10.3f %10.3f %10.3f %12.2f %7.2fx\n", kSizes[i], t.execute, t.readBack,
                total, perAddress, perAddress / firstPerAddress);
    timings.push_back(t);
  }
  return timings;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<sl::Text> sitemaps;
  for (int size : kSizes) sitemaps.push_back(Sitemap(size));

  sl::automation::ComInitialize();
  const bool systemComponent =
      static_cast<bool>(sl::automation::runtime::CreateInstance(sl::automation::kRegExpProgId));
  sl::automation::ComUninitialize();

  std::printf("\"%s\" over %zu-byte entries, every sub-match read back, median of %d\n\n",
              kLocPattern, kBytesPerEntry, runs);
  std::vector<Timing> system;
  if (systemComponent) {
    system = MeasureAll("the system's VBScript.RegExp", sitemaps, runs);
  } else {
    std::printf("the system's VBScript.RegExp: not present in this process\n");
  }
  std::vector<Timing> builtIn;
  {
    sl::automation::ScopedClass builtInOnly(sl::automation::kRegExpProgId,
                                            [] { return sl::automation::CreateRegExpComponent(); });
    builtIn = MeasureAll("the built-in component", sitemaps, runs);
  }
  if (!system.empty()) {
    std::printf("\nbuilt-in time / system time:");
    for (size_t i = 0; i < system.size(); ++i) {
      std::printf(
          "  %d: %.2fx", kSizes[i],
          (builtIn[i].execute + builtIn[i].readBack) / (system[i].execute + system[i].readBack));
    }
    std::printf("\n");
  }
  return 0;
}
