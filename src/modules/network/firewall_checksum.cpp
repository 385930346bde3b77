/*
 * Computes a fingerprint of a rule list in three steps: the chosen fields are joined into one byte
 * string, OpenSSL's SipHash runs over it, and the 64-bit result is printed as hexadecimal. Export
 * stores this text and import computes it again for comparison, so any change to the bytes, the
 * rounds or the format makes existing files fail that check.
 */
#include "modules/network/firewall_checksum.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

namespace hx::network {
namespace {

struct MacDeleter {
  void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
  void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

std::string checksum_input(std::span<const FirewallRule> rules) {
  std::string bytes;
  for (const FirewallRule& rule : rules) {
    for (const std::string* text : {&rule.name, &rule.action, &rule.direction}) {
      bytes += *text;
      // The byte FF occurs in no valid UTF-8 text, so it marks where a field ends: "ab" then "c"
      // gives other bytes than "a" then "bc".
      bytes += '\xFF';
    }
  }
  return bytes;
}

std::uint64_t siphash_1_3(const std::string& bytes) {
  std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, "SIPHASH", nullptr));
  if (!mac) throw std::runtime_error("SipHash is not available");
  std::unique_ptr<EVP_MAC_CTX, MacDeleter> context(EVP_MAC_CTX_new(mac.get()));
  if (!context) throw std::runtime_error("SipHash is not available");
  unsigned int compression_rounds = 1;
  unsigned int finalisation_rounds = 3;
  std::size_t size = 8;
  // The parameters hold pointers to the three locals above, which must therefore live until the
  // init call has read them. Left to its defaults, OpenSSL would run 2 and 4 rounds and give 16
  // bytes.
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &compression_rounds),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &finalisation_rounds),
      OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size), OSSL_PARAM_construct_end()};
  const std::array<unsigned char, 16> key{};
  std::array<unsigned char, 8> out{};
  std::size_t written = 0;
  if (EVP_MAC_init(context.get(), key.data(), key.size(), params) != 1 ||
      EVP_MAC_update(context.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size()) != 1 ||
      EVP_MAC_final(context.get(), out.data(), &written, out.size()) != 1 || written != 8)
    throw std::runtime_error("SipHash failed");
  // SipHash writes its 64-bit result least significant byte first.
  std::uint64_t value = 0;
  // Bytes 34 12 followed by six zeros become 0x1234, whatever the byte order of the machine.
  for (std::size_t i = 0; i < out.size(); ++i) value |= std::uint64_t{out[i]} << (8 * i);
  return value;
}

}  // namespace

std::string rules_checksum(std::span<const FirewallRule> rules) {
  return fmt::format("{:x}", siphash_1_3(checksum_input(rules)));
}

}  // namespace hx::network
