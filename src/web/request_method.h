// The request methods by the number WebRequestOptions::method gives them;
// any other number is GET.
#pragma once

#include <array>
#include <cstdint>

namespace sl {

inline constexpr int32_t kMethodGet = 0;
inline constexpr int32_t kMethodPost = 1;
inline constexpr int32_t kMethodHead = 2;
inline constexpr int32_t kMethodPut = 3;
inline constexpr int32_t kMethodOptions = 4;
inline constexpr int32_t kMethodDelete = 5;
inline constexpr int32_t kMethodTrace = 6;
inline constexpr int32_t kMethodConnect = 7;

// The verb of each number, in order.
inline constexpr std::array<const char*, kMethodConnect + 1> kMethodNames = {
    "GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};

// The method a number stands for: GET for a number that names none.
constexpr int32_t KnownMethod(int32_t method) {
  return method < kMethodGet || method > kMethodConnect ? kMethodGet : method;
}

}  // namespace sl
