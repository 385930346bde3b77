#pragma once
// Containers and key wrapping done straight with OpenSSL, apart from the module's own code, so
// that the tests check the format rather than the module against itself.

#include <openssl/evp.h>

#include <string>

namespace hx::test {

inline std::string pbkdf2_sha256(const std::string& password, const std::string& salt,
                                 int iterations = 100000) {
  std::string key(32, '\0');
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), iterations, EVP_sha256(), 32,
                    reinterpret_cast<unsigned char*>(key.data()));
  return key;
}

// AES-256-GCM without associated data: the ciphertext followed by the 16-byte tag, or, when
// `decrypt`, the plaintext of such bytes (empty when the tag does not verify; see `verified`).
inline std::string aes_256_gcm(const std::string& key, const std::string& nonce,
                               const std::string& input, bool decrypt = false,
                               bool* verified = nullptr) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* iv = reinterpret_cast<const unsigned char*>(nonce.data());
  const std::string body = decrypt ? input.substr(0, input.size() - 16) : input;
  std::string out(body.size() + 16, '\0');
  int n = 0;
  EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, decrypt ? 0 : 1);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr);
  EVP_CipherInit_ex(ctx, nullptr, nullptr, k, iv, decrypt ? 0 : 1);
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                   reinterpret_cast<const unsigned char*>(body.data()),
                   static_cast<int>(body.size()));
  if (decrypt) {
    std::string tag = input.substr(input.size() - 16);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
  }
  int rest = 0;
  const bool ok =
      EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &rest) == 1;
  if (verified) *verified = ok;
  if (!decrypt) EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + body.size());
  EVP_CIPHER_CTX_free(ctx);
  if (decrypt) out.resize(ok ? body.size() : 0);
  return out;
}

// "HLVRIX01", salt, nonce, ciphertext and tag.
inline std::string independent_container(const std::string& password, const std::string& salt,
                                         const std::string& nonce, const std::string& plaintext) {
  return "HLVRIX01" + salt + nonce + aes_256_gcm(pbkdf2_sha256(password, salt), nonce, plaintext);
}

}  // namespace hx::test
