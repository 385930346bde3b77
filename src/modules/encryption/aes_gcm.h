#pragma once
// AES-256-GCM over OpenSSL's EVP interface, fed piece by piece, and the password-based key
// derivation (PBKDF2-HMAC-SHA-256) that both containers and key files use.

#include <openssl/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "modules/encryption/secret.h"

namespace hx::encryption {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::uint32_t kIterations = 100000;

using Key = SecretBytes<kKeySize>;
using Tag = std::array<unsigned char, kTagSize>;

// PBKDF2-HMAC-SHA-256 of the password's bytes and the salt. Fails only when OpenSSL does (the
// text is its error).
[[nodiscard]] std::expected<Key, std::string> derive_key(std::string_view password,
                                                         std::span<const unsigned char> salt,
                                                         std::uint32_t iterations = kIterations);

// One encryption or decryption with one key and a 12-byte nonce, no associated data.
class GcmCipher {
 public:
  // Failures are OpenSSL's error text.
  [[nodiscard]] static std::expected<GcmCipher, std::string> encryptor(
      const Key& key, std::span<const unsigned char> nonce);
  [[nodiscard]] static std::expected<GcmCipher, std::string> decryptor(
      const Key& key, std::span<const unsigned char> nonce);

  // Writes in.size() bytes to `out` (GCM adds no padding).
  [[nodiscard]] std::expected<void, std::string> update(std::span<const unsigned char> in,
                                                        unsigned char* out);
  // Ends an encryption: the tag.
  [[nodiscard]] std::expected<Tag, std::string> finish_encryption();
  // Ends a decryption: whether the tag matches what was decrypted.
  [[nodiscard]] bool finish_decryption(std::span<const unsigned char> tag);

 private:
  struct Free {
    void operator()(EVP_CIPHER_CTX* context) const;
  };
  explicit GcmCipher(std::unique_ptr<EVP_CIPHER_CTX, Free> context)
      : context_(std::move(context)) {}
  [[nodiscard]] static std::expected<GcmCipher, std::string> make(
      const Key& key, std::span<const unsigned char> nonce, bool encrypt);

  std::unique_ptr<EVP_CIPHER_CTX, Free> context_;
};

// OpenSSL's text for its last error (and the queue emptied), or "unknown error".
std::string openssl_error();

}  // namespace hx::encryption
