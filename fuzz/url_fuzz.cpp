// URL decomposition of any address: host, port and path as the request takes
// them, with every combination of the host's options.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/text.h"
#include "web/url.h"

namespace sl::fuzz {
namespace {

bool HasUpperAsciiLetter(const Text& host) { return TextToLower(host) != host; }

void CheckAddress(const Text& address, FuzzedDataProvider& data) {
  const std::string lowered(TextToLower(address).View());
  const std::string typed(address.View());

  // The host the request connects to: lower case, no port, part of the address.
  const Text host = UrlHost(address);
  SL_FUZZ_CHECK(WellFormed(host));
  SL_FUZZ_CHECK(!HasUpperAsciiLetter(host));
  SL_FUZZ_CHECK(TextFind(host, ":") == -1);
  SL_FUZZ_CHECK(Contains(lowered, host.View()));

  const Text withPort = UrlHost(address, false, true);
  SL_FUZZ_CHECK(Contains(lowered, withPort.View()));
  SL_FUZZ_CHECK(withPort.View().substr(0, host.View().size()) == host.View());

  // Every option combination stays within the address.
  const bool mainDomainOnly = data.ConsumeBool();
  const bool keepPort = data.ConsumeBool();
  std::optional<int32_t> levels;
  if (data.ConsumeBool()) {
    levels = data.ConsumeBool() ? data.ConsumeIntegralInRange<int32_t>(-2, 6)
                                : data.ConsumeIntegral<int32_t>();
  }
  const Text other = UrlHost(address, mainDomainOnly, keepPort, levels);
  SL_FUZZ_CHECK(WellFormed(other));
  SL_FUZZ_CHECK(!HasUpperAsciiLetter(other));
  // Counting levels first drops the schemes wherever they are, which may join
  // the pieces around them.
  if (!levels) SL_FUZZ_CHECK(Contains(lowered, other.View()));
  if (!keepPort) SL_FUZZ_CHECK(TextFind(other, ":") == -1);

  // The port: the digits after the host's last colon, else the scheme's.
  const int32_t port = UrlPort(address);
  if (!Contains(withPort.View(), ":")) {
    SL_FUZZ_CHECK(port == 80 || port == 443);
    SL_FUZZ_CHECK((port == 443) == (lowered.substr(0, 5) == "https"));
  }

  // The path: "/" or the address from a "/" on, as typed.
  const Text path = UrlPath(address);
  SL_FUZZ_CHECK(WellFormed(path));
  SL_FUZZ_CHECK(!path.IsEmpty() && path.View().front() == '/');
  if (path.View() != "/") {
    SL_FUZZ_CHECK(typed.size() >= path.View().size() &&
                  typed.substr(typed.size() - path.View().size()) == path.View());
  }
  SL_FUZZ_CHECK(address.View() == typed);
}

}  // namespace
}  // namespace sl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  // A prefix of schemes makes the interesting addresses common.
  static constexpr const char* kPrefixes[] = {"", "http://", "https://", "HTTPS://", "hTTp://"};
  const std::string prefix = data.PickValueInArray(kPrefixes);
  const sl::Text rest = sl::fuzz::TakeText(data, 256);
  const sl::Text address = prefix.empty() ? rest : sl::TextConcat(prefix.c_str(), rest);
  sl::fuzz::CheckAddress(address, data);
  return 0;
}
