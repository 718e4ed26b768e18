// Cookie collection from any raw response header block, and the merge of
// any sent and received cookie strings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "text/text.h"
#include "web/cookies.h"

namespace sl::fuzz {
namespace {

std::vector<std::string> Items(const Text& cookies) {
  std::vector<std::string> items;
  for (const Text& item : TextSplit(cookies, "; ")) items.emplace_back(item.View());
  return items;
}

bool Listed(const std::vector<std::string>& items, std::string_view item) {
  for (const std::string& i : items) {
    if (i == item) return true;
  }
  return false;
}

// A cookie string as the merge takes it: trimmed, a final ";" made a separator.
Text Adjusted(const Text& cookies) {
  const Text trimmed = TextTrim(cookies);
  return TextRight(trimmed, 1) == ";" ? TextConcat(trimmed, " ") : trimmed;
}

bool EndsWithDeleted(std::string_view item) {
  return item.size() >= 8 && item.substr(item.size() - 8) == "=deleted";
}

void Check(FuzzedDataProvider& data) {
  // Raw header lines, some of them Set-Cookie lines.
  std::string raw = "HTTP/1.1 200 OK";
  const int lines = data.ConsumeIntegralInRange<int>(0, 6);
  for (int n = 0; n < lines; ++n) {
    raw +=
        data.PickValueInArray({"\r\nSet-Cookie: ", "\r\nSet-Cookie:", "\r\nset-cookie: ", "\r\n"});
    raw += data.ConsumeRandomLengthString(48);
  }
  const Text rawHeaders(std::string_view(raw.c_str()));
  const Text collected = CollectSetCookies(rawHeaders);
  SL_FUZZ_CHECK(WellFormed(collected));
  SL_FUZZ_CHECK(collected.Length() <= rawHeaders.Length());
  if (TextFind(rawHeaders, "Set-Cookie: ") == -1) SL_FUZZ_CHECK(collected.IsEmpty());

  Text sent = TakeText(data, 80);
  Text received = data.ConsumeBool() ? collected : TakeText(data, 80);
  const Text sentBefore = sent;
  const Text receivedBefore = received;
  const Text merged = MergeCookies(sent, received);
  SL_FUZZ_CHECK(WellFormed(merged) && WellFormed(sent) && WellFormed(received));
  // The merged text is also left in `sent`; `received` is only trimmed.
  SL_FUZZ_CHECK(sent == merged);
  SL_FUZZ_CHECK(received == Adjusted(receivedBefore));

  // The rules of the merge hold item by item where every byte is a character
  // of its own; two-byte characters may swallow a separator.
  if (!AllAscii(sentBefore.View()) || !AllAscii(receivedBefore.View())) return;
  const std::vector<std::string> out = Items(merged);
  const std::vector<std::string> fromServer = Items(received);
  const std::vector<std::string> fromCaller = Items(Adjusted(sentBefore));
  for (size_t x = 0; x < out.size(); ++x) {
    SL_FUZZ_CHECK(!EndsWithDeleted(out[x]));
    SL_FUZZ_CHECK(Listed(fromServer, out[x]) || Listed(fromCaller, out[x]));
    for (size_t y = x + 1; y < out.size(); ++y) SL_FUZZ_CHECK(out[x] != out[y]);
  }
  for (const std::string& item : fromServer) {
    if (!EndsWithDeleted(item) && !item.empty()) SL_FUZZ_CHECK(Listed(out, item));
  }
  // A cookie's name is a trimmed piece of the item before its first "=".
  for (const std::string& item : fromServer) {
    const Text name = CookieName(Text(std::string_view(item)));
    SL_FUZZ_CHECK(!Contains(name.View(), "="));
    SL_FUZZ_CHECK(Contains(item, name.View()));
    SL_FUZZ_CHECK(CookieNameListed(TextSplit(received, "; "), name));
  }
}

}  // namespace
}  // namespace sl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  sl::fuzz::Check(data);
  return 0;
}
