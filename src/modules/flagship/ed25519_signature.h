#pragma once
// Ed25519 signatures over whole files, checked with OpenSSL.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace hx::flagship {

class Ed25519PublicKey {
 public:
  // The key of a PEM text as `openssl pkey -pubout` writes it; any other kind of key is refused.
  [[nodiscard]] static std::expected<Ed25519PublicKey, std::string> from_pem(std::string_view pem);

  // Whether `signature` (64 bytes) signs exactly `message`.
  [[nodiscard]] bool verifies(std::string_view message, std::string_view signature) const;

 private:
  struct Free {
    void operator()(void* key) const;
  };
  explicit Ed25519PublicKey(void* key) : key_(key) {}
  std::unique_ptr<void, Free> key_;
};

}  // namespace hx::flagship
