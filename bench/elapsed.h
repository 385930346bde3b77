#pragma once
// Seconds on the steady clock, as the benchmarks print them.

#include <chrono>

namespace hx::bench {

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace hx::bench
