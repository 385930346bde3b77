/*
 * Wraps an OpenSSL cipher context so that a GcmCipher exists only once its key and nonce are set.
 * Both directions are built by `make`; the caller then feeds `update` as often as needed and ends
 * once with the finish call of the same direction. Decrypted bytes are unverified until
 * finish_decryption answers true.
 */
#include "modules/encryption/aes_gcm.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace hx::encryption {

// Takes one entry from OpenSSL's error queue and drops the rest, so that a later failure is not
// described by a stale entry. With an empty queue the default text stands.
std::string openssl_error() {
  char reason[256] = "unknown error";
  if (const unsigned long code = ERR_get_error(); code != 0)
    ERR_error_string_n(code, reason, sizeof reason);
  ERR_clear_error();
  return reason;
}

std::expected<Key, std::string> derive_key(std::string_view password,
                                           std::span<const unsigned char> salt,
                                           std::uint32_t iterations) {
  // The range checks must come before the casts to int below, which would otherwise change large
  // values. Zero iterations are refused as well.
  Key key;
  // OpenSSL counts lengths and iterations in int.
  if (password.size() > INT_MAX || salt.size() > INT_MAX || iterations == 0 || iterations > INT_MAX)
    return std::unexpected("key derivation input out of range");
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                        static_cast<int>(kKeySize), key.bytes().data()) != 1)
    return std::unexpected(openssl_error());
  return key;
}

void GcmCipher::Free::operator()(EVP_CIPHER_CTX* context) const {
  // Resetting the context wipes the expanded key it holds.
  EVP_CIPHER_CTX_free(context);
}

std::expected<GcmCipher, std::string> GcmCipher::make(const Key& key,
                                                      std::span<const unsigned char> nonce,
                                                      bool encrypt) {
  // OpenSSL receives the nonce as a bare pointer, so its length has to be checked here.
  if (nonce.size() != kNonceSize) return std::unexpected("nonce is not 12 bytes long");
  std::unique_ptr<EVP_CIPHER_CTX, Free> context(EVP_CIPHER_CTX_new());
  if (!context) return std::unexpected(openssl_error());
  const int mode = encrypt ? 1 : 0;
  // The order matters: the cipher is chosen first, then the nonce length set, and only then are
  // key and nonce loaded, since the length decides how many nonce bytes are read.
  if (EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, mode) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                          nullptr) != 1 ||
      EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), nonce.data(), mode) !=
          1)
    return std::unexpected(openssl_error());
  return GcmCipher(std::move(context));
}

std::expected<GcmCipher, std::string> GcmCipher::encryptor(const Key& key,
                                                           std::span<const unsigned char> nonce) {
  return make(key, nonce, true);
}

std::expected<GcmCipher, std::string> GcmCipher::decryptor(const Key& key,
                                                           std::span<const unsigned char> nonce) {
  return make(key, nonce, false);
}

// `out` must have room for in.size() bytes. Empty input succeeds and writes nothing.
std::expected<void, std::string> GcmCipher::update(std::span<const unsigned char> in,
                                                   unsigned char* out) {
  while (!in.empty()) {
    // Keeps each piece within OpenSSL's int lengths: 3 GiB goes through as three pieces of
    // 1,073,741,823 bytes and one of 3.
    const int piece = static_cast<int>(std::min<std::size_t>(in.size(), INT_MAX / 2));
    int written = 0;
    if (EVP_CipherUpdate(context_.get(), out, &written, in.data(), piece) != 1 || written != piece)
      return std::unexpected(openssl_error());
    in = in.subspan(static_cast<std::size_t>(piece));
    out += piece;
  }
  return {};
}

// The tag can be read only after the final call. GCM leaves no bytes for that call to write, so
// any output counts as failure.
std::expected<Tag, std::string> GcmCipher::finish_encryption() {
  unsigned char rest[EVP_MAX_BLOCK_LENGTH];
  int written = 0;
  Tag tag{};
  if (EVP_CipherFinal_ex(context_.get(), rest, &written) != 1 || written != 0 ||
      EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          tag.data()) != 1)
    return std::unexpected(openssl_error());
  return tag;
}

bool GcmCipher::finish_decryption(std::span<const unsigned char> tag) {
  // Must precede the copy, as a longer tag would run past `expected`.
  if (tag.size() != kTagSize) return false;
  // OpenSSL takes the expected tag through a non-const pointer but only reads it.
  Tag expected{};
  std::copy(tag.begin(), tag.end(), expected.begin());
  unsigned char rest[EVP_MAX_BLOCK_LENGTH];
  int written = 0;
  // The expected tag is set first because the final call does the comparison; `&&` keeps that
  // order.
  const bool verified = EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_SET_TAG,
                                            static_cast<int>(kTagSize), expected.data()) == 1 &&
                        EVP_CipherFinal_ex(context_.get(), rest, &written) == 1 && written == 0;
  // A mismatch is an ordinary answer here, so its queue entries are dropped before they can turn
  // up in another call's error text.
  ERR_clear_error();
  return verified;
}

}  // namespace hx::encryption
