// The window tests' names for the shared temporary folder and wait.
#pragma once

#include <chrono>
#include <functional>

#include "support/temp_dir.h"
#include "support/wait.h"

namespace sl::test {

inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return WaitUntil(done, limit);
}

}  // namespace sl::test
