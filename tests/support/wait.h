// Waiting in tests for something another thread or process does.
#pragma once

#include <chrono>
#include <thread>

namespace sl::test {

// Polls `done` until it holds or `limit` has passed; true when it held.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace sl::test
