// Header completion and name normalisation over any header block: the
// rebuilt block against the rule written out here, the completed block
// against the lines it must keep and gain.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "text/text.h"
#include "web/headers.h"

namespace sl::fuzz {
namespace {

using Bytes = std::string_view;

size_t Width(Bytes b, size_t i) {
  return static_cast<unsigned char>(b[i]) >= 0x80 && i + 1 < b.size() ? 2 : 1;
}

// Positions of `sought` at character starts, walking from the first byte.
std::vector<size_t> CharAlignedHits(Bytes b, Bytes sought) {
  std::vector<size_t> hits;
  for (size_t i = 0; i < b.size();) {
    if (b.substr(i, sought.size()) == sought) {
      hits.push_back(i);
      i += sought.size();
    } else {
      i += Width(b, i);
    }
  }
  return hits;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// The block's header lines with the first byte of the name, and the byte
// after every "-" in it, upper-cased; other lines gone.
std::string PlainNormalize(Bytes block) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t hit : CharAlignedHits(block, "\r\n")) {
    lines.emplace_back(block.substr(from, hit - from));
    from = hit + 2;
  }
  if (from < block.size()) lines.emplace_back(block.substr(from));
  std::string out;
  bool first = true;
  for (std::string& line : lines) {
    const std::vector<size_t> colons = CharAlignedHits(line, ":");
    if (colons.empty()) continue;
    const size_t nameLength = colons.front();
    if (nameLength > 0) line[0] = Upper(line[0]);
    for (size_t dash : CharAlignedHits(Bytes(line).substr(0, nameLength), "-")) {
      if (dash + 1 < nameLength) line[dash + 1] = Upper(line[dash + 1]);
    }
    if (!first) out += "\r\n";
    out += line;
    first = false;
  }
  return out;
}

bool NamesIgnoringCase(const Text& block, const char* name) {
  return TextFind(block, name, std::nullopt, true) != -1;
}

void Check(FuzzedDataProvider& data) {
  const Text block = TakeText(data, 200);
  const Text address = TakeText(data, 40);
  const Text cookies = TakeText(data, 40);
  const int32_t method = data.ConsumeIntegralInRange<int32_t>(0, 7);
  const bool complete = data.ConsumeBool();
  const std::string original(block.View());

  const Text normalized = NormalizeHeaderNames(block);
  SL_FUZZ_CHECK(WellFormed(normalized));
  SL_FUZZ_CHECK(normalized.View() == PlainNormalize(original));

  const Text agent = UserAgentFromHeaders(block);
  SL_FUZZ_CHECK(WellFormed(agent));
  if (!NamesIgnoringCase(block, "User-Agent:"))
    SL_FUZZ_CHECK(agent.View() == kDefaultUserAgent);
  else
    SL_FUZZ_CHECK(Contains(original, agent.View()));

  const Text value = HeaderValueAfterColon(block);
  SL_FUZZ_CHECK(Contains(original, value.View()));
  const Text capitalized = CapitalizeFirst(block);
  SL_FUZZ_CHECK(capitalized.Length() == block.Length());
  SL_FUZZ_CHECK(capitalized.View().substr(std::min<size_t>(1, original.size())) ==
                Bytes(original).substr(std::min<size_t>(1, original.size())));

  // Completion only adds lines, after the caller's block.
  const Text sent = CompleteRequestHeaders(block, address, method, cookies, complete);
  SL_FUZZ_CHECK(WellFormed(sent));
  const Bytes start = (complete && block.IsEmpty()) ? Bytes("Accept: */*") : Bytes(original);
  SL_FUZZ_CHECK(sent.View().substr(0, start.size()) == start);
  if (complete) {
    SL_FUZZ_CHECK(NamesIgnoringCase(sent, "Accept:"));
    SL_FUZZ_CHECK(NamesIgnoringCase(sent, "Referer:"));
    SL_FUZZ_CHECK(NamesIgnoringCase(sent, "Accept-Language:"));
    if (method == 1) SL_FUZZ_CHECK(NamesIgnoringCase(sent, "Content-Type:"));
    if (!NamesIgnoringCase(block, "Referer:")) {
      SL_FUZZ_CHECK(Contains(sent.View(), std::string("\r\nReferer: ") + address.Bytes()));
    }
  }
  if (cookies.IsEmpty()) {
    if (!complete) SL_FUZZ_CHECK(sent.View() == original);
  } else {
    const Bytes tail = sent.View().substr(sent.View().size() - cookies.View().size());
    SL_FUZZ_CHECK(tail == cookies.View());
  }
  SL_FUZZ_CHECK(block.View() == original);

  // The request's own order: names normalised first, then the agent and the
  // completion read the normalised block.
  const Text agentAfter = UserAgentFromHeaders(normalized);
  SL_FUZZ_CHECK(agentAfter.View() == kDefaultUserAgent ||
                Contains(normalized.View(), agentAfter.View()));
  const Text sentAfter = CompleteRequestHeaders(normalized, address, method, cookies, true);
  const Bytes kept = normalized.IsEmpty() ? Bytes("Accept: */*") : normalized.View();
  SL_FUZZ_CHECK(sentAfter.View().substr(0, kept.size()) == kept);
  SL_FUZZ_CHECK(NormalizeHeaderNames(normalized) == normalized);
}

}  // namespace
}  // namespace sl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  sl::fuzz::Check(data);
  return 0;
}
