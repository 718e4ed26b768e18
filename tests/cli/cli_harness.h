// The command-line program run as a routine in this process, its output and
// messages captured where a test can wait on them, and the small documents
// the tests serve.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.h"

namespace sl::testing_cli {

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Standard output and error of one run, readable while it runs.
class Capture {
 public:
  explicit Capture(std::string input = "") : input_(std::move(input)) {}
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  CliStreams Streams(bool terminal = false) {
    CliStreams streams;
    streams.out = [this](std::string_view bytes) {
      Append(out_, bytes);
      return true;
    };
    streams.err = [this](std::string_view bytes) { Append(err_, bytes); };
    streams.in = [this](void* buffer, size_t size) {
      const size_t n = std::min(size, input_.size() - inputAt_);
      std::memcpy(buffer, input_.data() + inputAt_, n);
      inputAt_ += n;
      return n;
    };
    streams.errIsTerminal = terminal;
    return streams;
  }

  std::string Out() const {
    std::lock_guard lock(mutex_);
    return out_;
  }
  std::string Err() const {
    std::lock_guard lock(mutex_);
    return err_;
  }
  // Waits (20 s at the most) until `part` has appeared on standard output,
  // or on standard error.
  bool WaitForOut(const std::string& part) { return WaitFor(out_, part); }
  bool WaitForErr(const std::string& part) { return WaitFor(err_, part); }

 private:
  void Append(std::string& to, std::string_view bytes) {
    {
      std::lock_guard lock(mutex_);
      to.append(bytes);
    }
    grew_.notify_all();
  }
  bool WaitFor(const std::string& stream, const std::string& part) {
    std::unique_lock lock(mutex_);
    return grew_.wait_for(lock, std::chrono::seconds(20), [&] { return Contains(stream, part); });
  }

  mutable std::mutex mutex_;
  std::condition_variable grew_;
  std::string out_;
  std::string err_;
  const std::string input_;
  size_t inputAt_ = 0;
};

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program; short waits between retries unless the arguments say
// otherwise (later options win).
inline Result RunProgram(std::vector<std::string> args, const std::string& input = "",
                         bool terminal = false) {
  Capture capture(input);
  args.insert(args.begin(), {"--retry-wait", "0.01", "--timeout", "20"});
  Result result;
  result.status = RunCli(args, capture.Streams(terminal), DefaultTransport());
  result.out = capture.Out();
  result.err = capture.Err();
  return result;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

inline std::string UrlSet(const std::vector<std::string>& locs) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  for (const std::string& loc : locs) xml += "<url><loc>" + loc + "</loc></url>\n";
  return xml + "</urlset>\n";
}

inline std::string Index(const std::vector<std::string>& locs) {
  std::string xml = "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  for (const std::string& loc : locs) xml += "<sitemap><loc>" + loc + "</loc></sitemap>\n";
  return xml + "</sitemapindex>\n";
}

// "https://e.com/NAME/0" ... "https://e.com/NAME/(count-1)".
inline std::vector<std::string> Numbered(const std::string& name, int count) {
  std::vector<std::string> locs;
  for (int i = 0; i < count; ++i) locs.push_back("https://e.com/" + name + "/" + std::to_string(i));
  return locs;
}

}  // namespace sl::testing_cli
