/*
 * Turns the program's argument list into CliOptions and provides the version and help texts.
 * ParseCommandLine walks the arguments once, taking words that are not options as addresses and
 * passing numeric values to ParseInt, ParseSeconds or ParseSize. Each of these rejects the whole
 * text unless every character is used and the value is in range. The first bad option returns at
 * once with its message in `error`. Checks that need every option, such as a missing address or
 * clashing modes, run after the loop.
 */
#include "cli/options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace sl {

namespace {

// Upper bound for --concurrency; the help text and the error message also say 64, so all three
// must change together.
constexpr int kMaxConcurrency = 64;
// A time given in seconds is at most a day: more is a mistake, not a wish.
constexpr double kLongestSeconds = 24 * 60 * 60;

// from_chars takes no leading '+' or spaces, and the end check refuses trailing text, so " 4" and
// "4x" fail; `out` is written only on success.
bool ParseInt(std::string_view text, int low, int high, int& out) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return false;
  }
  out = value;
  return true;
}

bool ParseSeconds(std::string_view text, double low, std::chrono::milliseconds& out) {
  // from_chars for double is missing from older runtimes: a plain decimal by hand.
  double value = 0;
  // scale 0 means no point seen yet; after the point each digit is worth a tenth of the one
  // before. For example, "1.25" gives 1, then adds 0.2 and 0.05, which is 1250 ms.
  double scale = 0;
  bool digits = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
      if (scale == 0) {
        value = value * 10 + (c - '0');
      } else {
        value += (c - '0') * scale;
        scale /= 10;
      }
    } else if (c == '.' && scale == 0) {
      // A second point, a sign or an exponent falls to the else below, so "1.2.3", "-1" and "1e3"
      // are rejected.
      scale = 0.1;
    } else {
      return false;
    }
  }
  // `digits` rejects "" and a lone "."; "5." is read as 5. The ceiling is one day for every
  // caller, while `low` differs: --timeout passes 0.001, so its result is at least 1 ms.
  if (!digits || value < low || value > kLongestSeconds) return false;
  // The value is rounded to the nearest millisecond rather than truncated.
  out = std::chrono::milliseconds(static_cast<int64_t>(std::llround(value * 1000)));
  return true;
}

// A final K, M or G in either case shifts the number left, a binary multiplier: "2K" is 2 << 10 =
// 2048 and "1G" is 1 << 30.
bool ParseSize(std::string_view text, uint64_t& out) {
  uint64_t shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k':
      case 'K':
        shift = 10;
        break;
      case 'm':
      case 'M':
        shift = 20;
        break;
      case 'g':
      case 'G':
        shift = 30;
        break;
      default:
        break;
    }
    if (shift != 0) text.remove_suffix(1);
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Zero is refused. The bound 2^(62 - shift) keeps value << shift at or below 2^62: with G at
  // most 2^32 is accepted, and 2^32 + 1 fails.
  if (error != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > (uint64_t{1} << (62 - shift))) {
    return false;
  }
  out = value << shift;
  return true;
}

}  // namespace

// SL_VERSION sits next to string literals, so it must expand to a string literal at build time.
std::string VersionText() { return "sitemap-links-cli " SL_VERSION "\n"; }

std::string DefaultUserAgent() { return "sitemap-links-cli/" SL_VERSION; }

// The options and ranges listed here must be kept in step with ParseCommandLine by hand.
std::string HelpText() {
  return "Usage: sitemap-links-cli [options] ADDRESS...\n"
         "\n"
         "Lists the page addresses of sitemaps, one a line. An ADDRESS is a sitemap's\n"
         "web address, a site's root (the sitemaps its robots.txt names, else\n"
         "/sitemap.xml) or a local file. XML sitemaps and sitemap indexes, plain-text\n"
         "lists, RSS and Atom feeds are read, gzip-compressed or not; the sitemaps of\n"
         "an index are followed.\n"
         "\n"
         "Output:\n"
         "  -o, --output FILE       write to FILE, replaced only once complete\n"
         "                          (default: standard output)\n"
         "      --format FORMAT     txt (addresses only), csv or jsonl (loc, lastmod,\n"
         "                          changefreq, priority, sitemap, indexes, images,\n"
         "                          videos, news, alternates); default txt\n"
         "      --unique            keep only the first of repeated addresses\n"
         "      --crlf              end lines with CR LF\n"
         "      --tree              the tree of documents instead of the addresses: one\n"
         "                          a line, indented under the robots.txt or index that\n"
         "                          names it, with its format, addresses, bytes (as sent\n"
         "                          and decompressed), HTTP status or error, lastmod\n"
         "      --check             check the sitemaps against the sitemaps.org protocol\n"
         "                          instead: one finding a line (document:line:column:\n"
         "                          rule: value), then a summary; exit 1 when a rule is\n"
         "                          broken\n"
         "Following:\n"
         "      --max-depth N       follow sitemap indexes N levels deep (default 5)\n"
         "      --max-size SIZE     largest document once decompressed, in bytes or\n"
         "                          with K, M or G (default 1G)\n"
         "Filters (on page addresses):\n"
         "      --since DATE        only entries whose lastmod is DATE or later\n"
         "                          (YYYY-MM-DD or a W3C datetime); those without\n"
         "                          a lastmod, or with one unreadable, are kept\n"
         "      --require-lastmod   drop the entries without a readable lastmod\n"
         "      --include REGEX     only addresses REGEX matches somewhere (PCRE2\n"
         "                          syntax); repeated: any one of them\n"
         "      --exclude REGEX     no address REGEX matches; repeated: none of them\n"
         "      --same-host         only addresses on the host of the web ADDRESS\n"
         "                          they were found through\n"
         "Fetching (http and https only):\n"
         "      --concurrency N     documents fetched at once, 1 to 64 (default 4)\n"
         "      --timeout SECONDS   give up on a connection silent that long (default 30)\n"
         "      --speed-limit SIZE  give up on a document arriving slower than SIZE\n"
         "                          bytes a second over --timeout; 0 for none (default 1K)\n"
         "      --max-time SECONDS  give up on a document not complete after that long\n"
         "                          (default: no limit)\n"
         "      --retries N         retries after a failed connection, a time-out,\n"
         "                          429 or 5xx (default 3)\n"
         "      --retry-wait SECONDS  wait before the first retry, doubled for each\n"
         "                          further one; a Retry-After header rules (default 1)\n"
         "      --user-agent TEXT   the User-Agent header (default sitemap-links-cli/" SL_VERSION
         ")\n"
         "      --insecure          accept certificate errors\n"
         "Other:\n"
         "  -q, --quiet             no progress line and no notes on standard error\n"
         "  -h, --help              show this help and exit\n"
         "      --version           show the version and exit\n"
         "\n"
         "Exit status: 0 when every document was read, 1 when some failed (the output\n"
         "holds the rest; each failure is reported on standard error) or, with\n"
         "--check, when a rule is broken, 2 for a usage error.\n";
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  CliOptions& o = parsed.options;
  o.userAgent = DefaultUserAgent();
  // After "--", every further argument is an address, even one that starts with '-'.
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      o.addresses.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Only long options take "=value". A short option's value is always the next argument, so
    // "-ofile" is reported as an unknown option.
    if (arg.starts_with("--")) {
      const size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        name = arg.substr(0, equals);
        inlineValue = arg.substr(equals + 1);
      }
    }
    // Returns a copy of `parsed` with the error set; returning it from the loop stops parsing at
    // the first bad option.
    auto fail = [&](const std::string& why) {
      parsed.error = why;
      return parsed;
    };
    // Flags refuse an inline value, so "--quiet=yes" is an error, not a silent true.
    auto flag = [&](bool& target) {
      if (inlineValue) return false;
      target = true;
      return true;
    };
    // The option's value: after "=" or the next argument.
    std::string value;
    // Without "=", the next argument is taken even when it looks like an option: "--output
    // --quiet" writes to a file named --quiet. A missing next argument makes the caller fail.
    auto take = [&]() {
      if (inlineValue) {
        value = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    if (name == "-h" || name == "--help") {
      if (!flag(o.help)) return fail("option " + name + " takes no value");
    } else if (name == "--version") {
      if (!flag(o.version)) return fail("option " + name + " takes no value");
    } else if (name == "-q" || name == "--quiet") {
      if (!flag(o.quiet)) return fail("option " + name + " takes no value");
    } else if (name == "--unique") {
      if (!flag(o.unique)) return fail("option " + name + " takes no value");
    } else if (name == "--tree") {
      if (!flag(o.tree)) return fail("option " + name + " takes no value");
    } else if (name == "--check") {
      if (!flag(o.check)) return fail("option " + name + " takes no value");
    } else if (name == "--crlf") {
      if (!flag(o.crlf)) return fail("option " + name + " takes no value");
    } else if (name == "--require-lastmod") {
      if (!flag(o.requireLastmod)) return fail("option " + name + " takes no value");
    } else if (name == "--same-host") {
      if (!flag(o.sameHost)) return fail("option " + name + " takes no value");
    } else if (name == "--since") {
      if (!take() || value.empty()) return fail("option --since needs a date");
      // Only stored here; PageFilter::Make parses it later and reports a bad date there.
      o.since = value;
    } else if (name == "--include" || name == "--exclude") {
      // Repeated --include or --exclude values add up in order; an empty pattern is refused before
      // it is ever compiled.
      if (!take() || value.empty()) return fail("option " + name + " needs a pattern");
      (name == "--include" ? o.include : o.exclude).push_back(value);
    } else if (name == "--insecure") {
      if (!flag(o.insecure)) return fail("option " + name + " takes no value");
    } else if (name == "-o" || name == "--output") {
      if (!take() || value.empty()) return fail("option " + name + " needs a file name");
      o.outputFile = value;
    } else if (name == "--format") {
      // An empty value, from "--format=" or an empty next argument, reaches the unknown-format
      // message as ''.
      if (!take()) return fail("option --format needs txt, csv or jsonl");
      if (value == "txt") {
        o.format = OutputFormat::kTxt;
      } else if (value == "csv") {
        o.format = OutputFormat::kCsv;
      } else if (value == "jsonl") {
        o.format = OutputFormat::kJsonl;
      } else {
        return fail("unknown format '" + value + "' (txt, csv or jsonl)");
      }
    } else if (name == "--max-depth") {
      if (!take() || !ParseInt(value, 0, 1000, o.maxDepth)) {
        return fail("option --max-depth needs a number from 0 to 1000");
      }
    } else if (name == "--max-size") {
      if (!take() || !ParseSize(value, o.maxSize)) {
        return fail("option --max-size needs a size in bytes, or with K, M or G");
      }
    } else if (name == "--concurrency") {
      if (!take() || !ParseInt(value, 1, kMaxConcurrency, o.concurrency)) {
        return fail("option --concurrency needs a number from 1 to 64");
      }
    } else if (name == "--timeout") {
      if (!take() || !ParseSeconds(value, 0.001, o.timeout)) {
        return fail("option --timeout needs a number of seconds");
      }
    } else if (name == "--max-time") {
      // --max-time and --retry-wait accept 0, unlike --timeout, whose lowest value is 0.001 s.
      if (!take() || !ParseSeconds(value, 0, o.maxTime)) {
        return fail("option --max-time needs a number of seconds");
      }
    } else if (name == "--speed-limit") {
      // ParseSize refuses 0, so the exact text "0" is handled first as no limit; "00" and "0K"
      // still fail.
      if (!take() || !(value == "0" ? (o.speedLimit = 0, true) : ParseSize(value, o.speedLimit))) {
        return fail("option --speed-limit needs a number of bytes, or with K, M or G");
      }
    } else if (name == "--retries") {
      if (!take() || !ParseInt(value, 0, 100, o.retries)) {
        return fail("option --retries needs a number from 0 to 100");
      }
    } else if (name == "--retry-wait") {
      if (!take() || !ParseSeconds(value, 0, o.retryWait)) {
        return fail("option --retry-wait needs a number of seconds");
      }
    } else if (name == "--user-agent") {
      // Any text, even an empty one, replaces the default User-Agent.
      if (!take()) return fail("option --user-agent needs a text");
      o.userAgent = value;
    } else {
      return fail("unknown option " + name);
    }
  }
  // These run after every argument, so they see the final options. Each check that applies
  // overwrites `parsed.error`, so the last one wins: --tree --check --format csv reports the csv
  // message. --help or --version without an address is no error.
  if (!o.help && !o.version && o.addresses.empty()) parsed.error = "no ADDRESS given";
  if (o.tree && o.check) parsed.error = "--tree and --check cannot be used together";
  if ((o.tree || o.check) && o.format == OutputFormat::kCsv) {
    parsed.error = std::string(o.tree ? "--tree" : "--check") + " writes txt or jsonl, not csv";
  }
  return parsed;
}

}  // namespace sl
