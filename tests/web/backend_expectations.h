// Where the transports part ways, one row a backend: what the shared tests
// expect of the backend this build has (SL_TRANSPORT_NAME).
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
     .notUtf8HeaderByte = "",
     .keepsAnswerAfterABadStatusLine = false,
     .failsOnAHundredKilobyteHeaderLine = true},
    {.name = "wininet",
     .redirectsFollowed = 20,
     .keepsDotSegments = false,
     .emptyValueLine = "X-Empty: ",
     .longestHeaderLine = 4095,
     .appliesConnectTimeout = false,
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

}  // namespace sl
