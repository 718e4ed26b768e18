// Where the transports part ways, one row a backend: what the shared tests
// expect of the backend this build has (SL_TRANSPORT_NAME).
#pragma once

#include <string_view>

namespace sl {

struct BackendExpectations {
  std::string_view name;
  // Redirect hops a request follows before it gives up with an empty body.
  int redirectsFollowed;
};

inline constexpr BackendExpectations kBackendExpectations[] = {
    {.name = "curl", .redirectsFollowed = 20},
    {.name = "wininet", .redirectsFollowed = 20},
};

constexpr const BackendExpectations* FindExpectations(std::string_view name) {
  for (const BackendExpectations& backend : kBackendExpectations) {
    if (backend.name == name) return &backend;
  }
  return nullptr;
}
static_assert(FindExpectations(SL_TRANSPORT_NAME) != nullptr, "a row for every transport");

inline const BackendExpectations& Expected() { return *FindExpectations(SL_TRANSPORT_NAME); }

}  // namespace sl
