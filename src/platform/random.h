#pragma once
// The process's source of random bytes, replaceable in tests.

#include <cstddef>
#include <memory>
#include <span>

namespace hx::platform {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills `out` with random bytes. Throws std::runtime_error if the source fails.
  virtual void fill(std::span<std::byte> out) = 0;
};

// The operating system's random source unless a test installed another.
RandomSource& random_source();
// Installs `replacement`; nullptr restores the operating system's source.
void set_random_source(std::shared_ptr<RandomSource> replacement);

}  // namespace hx::platform
