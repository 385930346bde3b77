/*
 * Computes SHA-256 through OpenSSL's EVP interface. A hasher is started on construction, takes any
 * number of update() calls and is started again by finish_hex(), so one object can serve several
 * texts in turn.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace hx::platform {

struct Sha256::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

namespace {

// Fetched once and kept for the process: a fetch on every start costs more than hashing a short
// text, and the secure log hashes one per entry.
const EVP_MD* sha256_method() {
  static const EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  return method;
}

void start(EVP_MD_CTX* md) {
  // A failed allocation or fetch shows up as null here; a failed fetch stays in the static, so
  // every later start throws too.
  if (md == nullptr || sha256_method() == nullptr ||
      EVP_DigestInit_ex(md, sha256_method(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
}

}  // namespace

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  start(context_->md);
}
Sha256::~Sha256() = default;
// The source is left with a null context_, so it may only be destroyed or assigned to.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  if (EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()) != 1)
    throw std::runtime_error("SHA-256 failed");
}

std::string Sha256::finish_hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->md, digest.data(), &length) != 1)
    throw std::runtime_error("SHA-256 failed");
  // A finalised context takes no more updates until it is initialised again.
  start(context_->md);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Two digits per byte: 32 bytes give 64.
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0f]);
  }
  return hex;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finish_hex();
}

}  // namespace hx::platform
