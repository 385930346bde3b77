#pragma once
// Key material and passwords in memory: wiped when they go, so that no copy outlives its use.

#include <openssl/crypto.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace hx::encryption {

// A fixed number of secret bytes, wiped when destroyed. Not copyable, so no stray copy exists.
template <std::size_t N>
class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    bytes_ = other.bytes_;
    other.wipe();
    return *this;
  }
  ~SecretBytes() { wipe(); }

  std::span<unsigned char, N> bytes() { return bytes_; }
  std::span<const unsigned char, N> bytes() const { return bytes_; }

 private:
  void wipe() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

  std::array<unsigned char, N> bytes_{};
};

// Wipes a text the caller owns (a password given to a command) when the scope ends.
class WipedAtExit {
 public:
  explicit WipedAtExit(std::string& text) : text_(text) {}
  WipedAtExit(const WipedAtExit&) = delete;
  WipedAtExit& operator=(const WipedAtExit&) = delete;
  ~WipedAtExit() { OPENSSL_cleanse(text_.data(), text_.size()); }

 private:
  std::string& text_;
};

// Wipes a buffer that held plaintext or key bytes.
template <class T>
void wipe(std::span<T> bytes) {
  OPENSSL_cleanse(bytes.data(), bytes.size_bytes());
}

}  // namespace hx::encryption
