// The command line of sitemap-links-cli.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sl {

enum class OutputFormat { kTxt, kCsv, kJsonl };

struct CliOptions {
  std::vector<std::string> addresses;
  std::string outputFile;  // empty: standard output
  OutputFormat format = OutputFormat::kTxt;
  bool unique = false;
  bool crlf = false;
  std::string since;  // a date; empty: none
  bool requireLastmod = false;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  bool sameHost = false;
  bool tree = false;   // the sitemap tree instead of the addresses
  bool check = false;  // the sitemaps against the protocol instead of the addresses
  int maxDepth = 5;
  uint64_t maxSize = uint64_t{1} << 30;
  int concurrency = 4;
  std::chrono::milliseconds timeout{30000};
  std::chrono::milliseconds maxTime{0};  // 0: no limit
  uint64_t speedLimit = 1024;            // bytes a second; 0: none
  int retries = 3;
  std::chrono::milliseconds retryWait{1000};
  std::string userAgent;
  bool insecure = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

struct ParsedCommandLine {
  CliOptions options;
  std::string error;  // a usage error, empty when the line is sound
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string HelpText();
std::string VersionText();
std::string DefaultUserAgent();

}  // namespace sl
