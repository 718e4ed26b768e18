// Wall-clock timing shared by the benchmarks: a run timed, and the median of
// several runs (these machines are shared, so one run says little).
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace sl::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline double TimeIt(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return Seconds(Clock::now() - start);
}

}  // namespace sl::bench
