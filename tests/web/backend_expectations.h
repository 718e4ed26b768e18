// Where the transports part ways, one row a backend: what the shared tests
// expect of the backend this build has (SL_TRANSPORT_NAME).
//
// The WinInet row holds two kinds of value. Where WinInet documents what it
// does (the connect time-out here; the security flags in the certificate
// table of the transport contract), the row says what it promises and, in a
// field of its own whose name ends in UnderWine, what Wine's WinInet does
// instead; a test meeting the Wine value says so, and only under Wine. The
// other values of that row were measured under Wine, where the Windows
// build's tests run, and WinInet documents nothing about them: they pin
// Wine's behaviour, not a promise.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace sl {

struct BackendExpectations {
  std::string_view name;
  // Redirect hops a request follows before it gives up with an empty body.
  int redirectsFollowed;
  // The request line carries the path's "." and ".." segments as given;
  // otherwise they are resolved ("/a/../b" goes as "/b").
  bool keepsDotSegments;
  // How a header line with an empty value ("X-Empty:") goes out.
  std::string_view emptyValueLine;
  // Response header lines longer than this many bytes are cut to it in the
  // raw headers; 0 for no limit.
  size_t longestHeaderLine;
  // A connection that is never made ends after the connect time-out;
  // otherwise it waits for the system to give up (minutes).
  bool appliesConnectTimeout;
  // The same under Wine, whose WinInet lets the system decide.
  bool appliesConnectTimeoutUnderWine;
  // What a header byte that is not part of valid UTF-8 becomes, sent or
  // received; empty when it stays as it is.
  std::string_view notUtf8HeaderByte;
  // An answer whose first line is no status line gives the bytes after that
  // line as the body; otherwise it gives no body.
  bool keepsAnswerAfterABadStatusLine;
  // A response header line of 100 KB makes the request fail with no body;
  // otherwise the line is cut (longestHeaderLine) and the body comes.
  bool failsOnAHundredKilobyteHeaderLine;
};

inline constexpr BackendExpectations kBackendExpectations[] = {
    {.name = "curl",
     .redirectsFollowed = 20,
     .keepsDotSegments = true,
     .emptyValueLine = "X-Empty:",
     .longestHeaderLine = 0,
     .appliesConnectTimeout = true,
     .appliesConnectTimeoutUnderWine = true,
     .notUtf8HeaderByte = "",
     .keepsAnswerAfterABadStatusLine = false,
     .failsOnAHundredKilobyteHeaderLine = true},
    // Measured under Wine, except where marked as documented.
    {.name = "wininet",
     .redirectsFollowed = 20,  // the transport's own redirect loop
     .keepsDotSegments = false,
     .emptyValueLine = "X-Empty: ",
     .longestHeaderLine = 4095,
     // Documented: INTERNET_OPTION_CONNECT_TIMEOUT bounds a connection.
     .appliesConnectTimeout = true,
     .appliesConnectTimeoutUnderWine = false,
     .notUtf8HeaderByte = "\xEF\xBF\xBD",
     .keepsAnswerAfterABadStatusLine = true,
     .failsOnAHundredKilobyteHeaderLine = false},
};

constexpr int ExpectationsIndex(std::string_view name) {
  for (size_t i = 0; i < std::size(kBackendExpectations); ++i) {
    if (kBackendExpectations[i].name == name) return static_cast<int>(i);
  }
  return -1;
}
static_assert(ExpectationsIndex(SL_TRANSPORT_NAME) >= 0, "a row for every transport");

inline const BackendExpectations& Expected() {
  return kBackendExpectations[ExpectationsIndex(SL_TRANSPORT_NAME)];
}

// Whether this process runs on Wine's Windows functions rather than on
// Windows' own; false outside Windows programs.
bool UnderWine();

// A documented value, or Wine's where the test runs under Wine.
inline bool AppliesConnectTimeout() {
  return UnderWine() ? Expected().appliesConnectTimeoutUnderWine : Expected().appliesConnectTimeout;
}

}  // namespace sl
