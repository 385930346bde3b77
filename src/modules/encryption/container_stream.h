#pragma once
// The encrypted-file container, written and read as a stream in pieces of 1 MiB, so that memory
// use does not grow with the file:
//
//   offset 0   "HLVRIX01"
//          8   salt, 32 bytes
//         40   nonce, 12 bytes
//         52   AES-256-GCM ciphertext of the n plaintext bytes, then its 16-byte tag
//
// A container of n bytes of plaintext is n + 68 bytes long.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "modules/encryption/aes_gcm.h"

namespace hx::encryption {

inline constexpr std::string_view kMagic = "HLVRIX01";
inline constexpr std::size_t kSaltSize = 32;
inline constexpr std::size_t kHeadSize = kMagic.size() + kSaltSize + kNonceSize;  // 52
inline constexpr std::size_t kContainerOverhead = kHeadSize + kTagSize;           // 68
inline constexpr std::size_t kChunkSize = std::size_t{1} << 20;

using Salt = std::array<unsigned char, kSaltSize>;
using Nonce = std::array<unsigned char, kNonceSize>;

// Where bytes come from: read() fills `out` unless the input ends first, and answers how many
// bytes it gave; a failure is the system's text.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  [[nodiscard]] virtual std::expected<std::size_t, std::string> read(
      std::span<unsigned char> out) = 0;
};

// Where bytes go; a failure is the system's text.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  [[nodiscard]] virtual std::expected<void, std::string> write(
      std::span<const unsigned char> bytes) = 0;
};

enum class StreamFault {
  Read,            // the source failed
  TooShort,        // fewer than 68 bytes
  NotContainer,    // no magic
  CipherInit,      // the key could not be derived or the cipher not set up
  Cipher,          // the cipher failed while encrypting
  Authentication,  // the tag does not match: wrong password, damaged or truncated container
  Write,           // the sink failed
};

struct StreamFailure {
  StreamFault fault;
  std::string reason;  // the system's or the cipher's text, where there is one
};

// Writes the container of everything `plaintext` gives to `container`, with `cipher` set up for
// encryption under the key of `salt` and with `nonce`, `chunk_size` bytes at a time. Answers the
// number of plaintext bytes.
[[nodiscard]] std::expected<std::uint64_t, StreamFailure> encrypt_stream(
    ByteSource& plaintext, ByteSink& container, GcmCipher& cipher, const Salt& salt,
    const Nonce& nonce, std::size_t chunk_size = kChunkSize);

// The key of a container from its salt: the password's work, done only once the container's
// length and magic have been checked.
using KeyFromSalt = std::function<std::expected<Key, std::string>(std::span<const unsigned char>)>;

// Decrypts `container` into `plaintext`. Every plaintext byte reaches the sink before the tag is
// checked, so the caller keeps what the sink received apart until this answers success. A sink
// failure is answered only once the tag has verified: a wrong password is told as such whatever
// the sink does. Reads `chunk_size` bytes at a time; answers the number of plaintext bytes.
[[nodiscard]] std::expected<std::uint64_t, StreamFailure> decrypt_stream(
    ByteSource& container, ByteSink& plaintext, const KeyFromSalt& key_from_salt,
    std::size_t chunk_size = kChunkSize);

}  // namespace hx::encryption
