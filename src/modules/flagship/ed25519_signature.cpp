/*
 * Reads an Ed25519 public key from PEM text and checks signatures with it through OpenSSL.
 * from_pem is the only way to a key object, so verifies can rely on the key type. The key is held
 * as a void pointer, which keeps OpenSSL's types out of the header.
 */
#include "modules/flagship/ed25519_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace hx::flagship {
namespace {

constexpr std::size_t kSignatureBytes = 64;
// A PEM public key is a few lines; anything far longer is not one.
constexpr std::size_t kMaxPemBytes = 16 * 1024;

EVP_PKEY* as_key(void* key) {
  return static_cast<EVP_PKEY*>(key);
}

}  // namespace

void Ed25519PublicKey::Free::operator()(void* key) const {
  EVP_PKEY_free(as_key(key));
}

std::expected<Ed25519PublicKey, std::string> Ed25519PublicKey::from_pem(std::string_view pem) {
  // The limit also keeps the cast to int below from overflowing.
  if (pem.size() > kMaxPemBytes) return std::unexpected("the key file is too large");
  std::unique_ptr<BIO, decltype(&BIO_free)> source(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!source) return std::unexpected("out of memory");
  EVP_PKEY* key = PEM_read_bio_PUBKEY(source.get(), nullptr, nullptr, nullptr);
  if (!key) return std::unexpected("it holds no PEM public key");
  // Takes ownership before the type check, so that a key of another kind is freed on the early
  // return.
  Ed25519PublicKey read(key);
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_ED25519)
    return std::unexpected("it is not an Ed25519 key");
  return read;
}

bool Ed25519PublicKey::verifies(std::string_view message, std::string_view signature) const {
  if (signature.size() != kSignatureBytes) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  // The digest stays null because Ed25519 does its own hashing; OpenSSL then accepts only the
  // one-shot call below.
  if (!context ||
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, as_key(key_.get())) != 1)
    return false;
  // Only 1 means a match; 0 and negative error codes both count as not verified.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace hx::flagship
