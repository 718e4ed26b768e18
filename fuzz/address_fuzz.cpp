// Web addresses as documents and the command line give them: a parsed
// address prints as one that parses to itself, and a reference resolved
// against a document is absolute, keeps the document's site when it names
// none, and resolves to itself again.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "sitemap/address.h"

namespace sl::fuzz {
namespace {

void CheckParsed(const HttpAddress& a) {
  const std::string text = a.ToString();
  const std::optional<HttpAddress> again = ParseHttpAddress(text);
  SL_FUZZ_CHECK(again.has_value());
  SL_FUZZ_CHECK(again->ToString() == text);
  SL_FUZZ_CHECK(!a.target.empty() && a.target.front() == '/');
  SL_FUZZ_CHECK(a.target.find('#') == std::string::npos);
  SL_FUZZ_CHECK(a.port >= 0 && a.port <= 65535);
}

}  // namespace
}  // namespace sl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace sl;
  FuzzedDataProvider data(bytes, size);
  static constexpr const char* kBases[] = {"http://a/b/c/d;p?q", "https://e.test:8443/dir/s.xml",
                                           "http://[::1]/x/", "https://e.test"};
  const std::string baseText = data.PickValueInArray(kBases);
  const std::string reference = data.ConsumeRandomLengthString(512);
  const std::string address = data.ConsumeRemainingBytesAsString();

  if (const std::optional<HttpAddress> parsed = ParseHttpAddress(address)) {
    fuzz::CheckParsed(*parsed);
    SL_FUZZ_CHECK(IsHttpAddress(address));
    SL_FUZZ_CHECK(HasScheme(address));
  }
  const HttpAddress base = *ParseHttpAddress(baseText);
  const std::string resolved = ResolveReference(base, reference);
  if (!HasScheme(reference)) {
    SL_FUZZ_CHECK(HasScheme(resolved));
    if (const std::optional<HttpAddress> parsed = ParseHttpAddress(resolved)) {
      fuzz::CheckParsed(*parsed);
      SL_FUZZ_CHECK(parsed->secure == base.secure);
      if (!reference.starts_with("//")) SL_FUZZ_CHECK(parsed->host == base.host);
      // What is absolute resolves to itself.
      SL_FUZZ_CHECK(ResolveReference(base, resolved) == resolved);
    }
  }
  return 0;
}
