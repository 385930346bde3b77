// `wg.exe` of WireGuard for Windows, its key commands: `wg genkey` prints a new private key and
// `wg pubkey` the public key of the private key on its standard input, each as Base64 and a line
// feed.

#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <memory>

#include "platform/base64.h"
#include "platform/emulated_windows/emulated_tool.h"
#include "platform/emulated_windows/wireguard_area.h"
#include "platform/random.h"

namespace hx::platform::emulated_windows {
namespace {

// Makes and converts X25519 keys through the shared random source and OpenSSL, with Base64 at both
// ends. genkey needs no input; pubkey trims and decodes standard input, checks the length, and
// derives the public key. The emulated state serves just the check that the program file is
// present, which comes before any argument is looked at. Keys are not stored in that state, so
// each call stands alone.
constexpr std::size_t kWgKeyBytes = 32;
constexpr const char* kBadKey = "wg: Key is not the correct length or format\n";
constexpr const char* kWgUsage =
    "Usage: wg <cmd> [<args>]\n"
    "\n"
    "Available subcommands:\n"
    "  show: Shows the current configuration and device information\n"
    "  showconf: Shows the current configuration of a given WireGuard interface, for use with "
    "`setconf'\n"
    "  set: Change the current configuration, add peers, remove peers, or change peers\n"
    "  setconf: Applies a configuration file to a WireGuard interface\n"
    "  addconf: Appends a configuration file to a WireGuard interface\n"
    "  syncconf: Synchronizes a configuration file to a WireGuard interface\n"
    "  genkey: Generates a new private key and writes it to stdout\n"
    "  genpsk: Generates a new preshared key and writes it to stdout\n"
    "  pubkey: Reads a private key from stdin and writes a public key to stdout\n"
    "You may pass `--help' to any of these subcommands to view usage.\n";

using Key = std::array<std::uint8_t, kWgKeyBytes>;

// Lets unique_ptr release the OpenSSL key on each way out of public_key_of, including the failure
// return.
struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// An X25519 private key: random bytes with the bits that RFC 7748 fixes set and cleared.
Key new_private_key() {
  Key key;
  random_source().fill(std::as_writable_bytes(std::span(key)));
  // The number is little-endian, so byte 0 holds the lowest bits and byte 31 the highest. The
  // lowest three bits and the top bit are cleared and the second highest is set: a first byte of
  // 0xFF becomes 0xF8, and a last byte of 0x00 becomes 0x40.
  key[0] &= 248;
  key[31] &= 127;
  key[31] |= 64;
  return key;
}

[[nodiscard]] std::optional<Key> public_key_of(const std::vector<std::uint8_t>& private_key) {
  std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey(EVP_PKEY_new_raw_private_key(
      EVP_PKEY_X25519, nullptr, private_key.data(), private_key.size()));
  if (!pkey) return std::nullopt;
  Key public_key;
  // Goes in as the room available and comes back as the bytes written, hence the check against the
  // key size afterwards.
  std::size_t size = public_key.size();
  if (EVP_PKEY_get_raw_public_key(pkey.get(), public_key.data(), &size) != 1 || size != kWgKeyBytes)
    return std::nullopt;
  return public_key;
}

// wg reads the key and at most the blanks and line end after it.
std::string_view key_text(std::string_view input) {
  while (!input.empty() && std::isspace(static_cast<unsigned char>(input.back())))
    input.remove_suffix(1);
  return input;
}

class WgTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "wg"; }

  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    // A failed check is passed on as a tool error, not as wg's own output with an exit code.
    if (auto present = check_program_file(request, state); !present)
      return std::unexpected(present.error());
    const auto& args = request.args;
    if (args.size() == 1 && args[0] == "genkey")
      return ToolOutput{0, base64_encode(new_private_key()) + "\n", ""};
    // Missing standard input counts as empty, which ends in the bad-key message. The temporary
    // string lives until pubkey returns, so pubkey may view it but must not keep the view.
    if (args.size() == 1 && args[0] == "pubkey") return pubkey(request.stdin_text.value_or(""));
    return ToolOutput{1, "", kWgUsage};
  }

 private:
  [[nodiscard]] static ToolResult pubkey(std::string_view input) {
    auto private_key = base64_decode(key_text(input));
    // Text that is not Base64 and text of the wrong length get the same answer. A valid key is 44
    // characters, the last one "=", and decodes to 32 bytes.
    if (!private_key || private_key->size() != kWgKeyBytes) return ToolOutput{1, "", kBadKey};
    auto public_key = public_key_of({private_key->begin(), private_key->end()});
    if (!public_key) return ToolOutput{1, "", kBadKey};
    return ToolOutput{0, base64_encode(*public_key) + "\n", ""};
  }
};

}  // namespace

std::unique_ptr<EmulatedTool> make_wg_tool() {
  return std::make_unique<WgTool>();
}

}  // namespace hx::platform::emulated_windows
