#pragma once
// A random source that hands out a scripted byte sequence, then fails as a broken source would.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <span>
#include <stdexcept>

#include "platform/random.h"

namespace hx::test {

class ScriptedRandom : public platform::RandomSource {
 public:
  ScriptedRandom() = default;
  ScriptedRandom(std::initializer_list<std::uint8_t> bytes) { append(bytes); }

  void append(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    for (std::uint8_t b : bytes) bytes_.push_back(std::byte{b});
  }
  void append(std::initializer_list<std::uint8_t> bytes) {
    append(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
  }

  // Throws std::runtime_error, and hands out nothing, when fewer than out.size() bytes are left.
  void fill(std::span<std::byte> out) override {
    std::lock_guard lock(mutex_);
    if (out.size() > bytes_.size()) throw std::runtime_error("scripted random bytes exhausted");
    for (std::byte& b : out) {
      b = bytes_.front();
      bytes_.pop_front();
    }
  }

  std::size_t remaining() const {
    std::lock_guard lock(mutex_);
    return bytes_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::byte> bytes_;
};

}  // namespace hx::test
