/*
 * Shapes request header blocks as plain text: capitalizing names, reading a value after a colon,
 * choosing the User-Agent, and adding default lines and cookies. Names are matched by substring
 * search anywhere in the block.
 */
#include "web/headers.h"

#include "text/text_helpers.h"
#include "web/request_method.h"

namespace sl {

Text CapitalizeFirst(const Text& text) {
  return TextConcat(TextToUpper(TextLeft(text, 1)), TextMid(text, 2, TextLength(text)));
}

namespace {

Text CapitalizeNameWords(const Text& name) {
  // For "content-type" the words come back as "Content-Type", with "-" put back only between
  // words.
  if (TextFind(name, "-") == -1) return CapitalizeFirst(name);
  const TextArray words = TextSplit(name, "-");
  Text joined = "";
  const int32_t count = ArrayCount(words);
  for (int32_t i = 1; i <= count; ++i) {
    joined = i < count ? TextConcat(joined, CapitalizeFirst(words.Member(i)), "-")
                       : TextConcat(joined, CapitalizeFirst(words.Member(i)));
  }
  return joined;
}

}  // namespace

Text NormalizeHeaderNames(const Text& block) {
  Text result = "";
  for (const Text& line : TextSplit(block, "\r\n")) {
    const int32_t colon = TextFind(line, ":");
    if (colon == -1) continue;
    // The capitalized name keeps the original name's length: for "accept: x" it is "Accept", and
    // the rest is the line's last 3 bytes, ": x".
    const Text name = CapitalizeNameWords(TextMid(line, 1, colon - 1));
    // A name ending in "-" loses that "-" in the split; counting the rest of
    // the line from its end brings it back.
    result = TextConcat(result, name, TextRight(line, TextLength(line) - TextLength(name)), "\r\n");
  }
  return TextLeft(result, TextLength(result) - 2);
}

Text HeaderValueAfterColon(const Text& text) {
  const int32_t colon = TextFind(text, ":");
  if (colon == -1) return Text();
  // For "Host: a" the colon is at 5 and the length is 7, so the 2 bytes " a" are taken and trimmed
  // to "a".
  return TextTrim(TextRight(text, TextLength(text) - colon));
}

Text UserAgentFromHeaders(const Text& block) {
  if (TextFind(block, "User-Agent:", std::nullopt, true) == -1) return kDefaultUserAgent;
  // The search above ignores case, but this cut does not; the added "\r\n" gives an agent on the
  // last line its right marker.
  const Text agent =
      TextTrim(TextBetween(TextConcat(block, "\r\n"), "User-Agent:", "\r\n", 0, false));
  // An empty cut, as when the name is written in another case, falls back to the value after the
  // block's first colon.
  if (TextLength(agent) == 0) return HeaderValueAfterColon(block);
  return agent;
}

Text CompleteRequestHeaders(const Text& block, const Text& address, int32_t methodIndex,
                            const Text& cookies, bool complete) {
  Text result = block;
  if (complete) {
    // The lines added below each start with "\r\n", so an empty block needs a first line to
    // follow.
    if (TextLength(result) == 0) result = "Accept: */*";
    const auto addWhenMissing = [&result](const char* name, const Text& line) {
      if (TextFind(result, name, std::nullopt, true) == -1) result = TextConcat(result, line);
    };
    addWhenMissing("Accept:", "\r\nAccept: */*");
    addWhenMissing("Referer:", TextConcat("\r\nReferer: ", address));
    addWhenMissing("Accept-Language:", "\r\nAccept-Language: zh-cn");
    if (methodIndex == kMethodPost) {
      addWhenMissing("Content-Type:", "\r\nContent-Type: application/x-www-form-urlencoded");
    }
  }
  if (TextLength(cookies) > 0) {
    // A cookie text that already holds "Cookie:" is added as whole lines; otherwise it becomes the
    // value of a new Cookie line.
    result = TextFind(cookies, "Cookie:") != -1 ? TextConcat(result, "\r\n", cookies)
                                                : TextConcat(result, "\r\nCookie: ", cookies);
  }
  return result;
}

}  // namespace sl
