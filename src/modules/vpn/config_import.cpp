/*
 * Makes a server record out of a WireGuard configuration file. The file is read under a size cap
 * and must be UTF-8 before its lines are scanned for the two values a server needs; both are then
 * checked for form. Section headers and other keys are skipped, so nothing else from the file
 * reaches the record.
 */
#include "modules/vpn/config_import.h"

#include "core/text/unicode_text.h"
#include "core/text/uuid.h"
#include "platform/ascii_text.h"
#include "platform/small_file.h"
#include "platform/wireguard_values.h"

namespace hx::vpn {
namespace {

// A WireGuard configuration is a few hundred bytes; anything far larger is not one.
constexpr std::uint64_t kMaxConfigBytes = 64 * 1024;
constexpr const char* kInvalid = "Invalid WireGuard config: ";

std::string value_of(std::string_view line) {
  // Cutting at the first "=" keeps the base64 padding of a key: "PublicKey = abc=" gives "abc=".
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return "";
  return std::string(core::trim_unicode_space(line.substr(equals + 1)));
}

}  // namespace

std::expected<PeerValues, std::string> read_peer_values(std::string_view text) {
  PeerValues values;
  for (std::string_view line : platform::text_lines(
           text, {.carriage_return = platform::CarriageReturn::DroppedBeforeLineFeed})) {
    line = core::trim_unicode_space(line);
    if (line.starts_with("Endpoint")) {
      // A later match overwrites an earlier one even when it has no "=", which leaves an empty
      // value for the check after the loop to refuse.
      values.endpoint = value_of(line);
    } else if (line.starts_with("PublicKey")) {
      values.public_key = value_of(line);
    }
  }
  // Tested before the form checks, so an absent value is reported as missing and not as malformed.
  if (values.endpoint.empty() || values.public_key.empty())
    return std::unexpected(std::string(kInvalid) + "missing Endpoint or PublicKey");
  if (auto endpoint = platform::check_wireguard_endpoint(values.endpoint); !endpoint)
    return std::unexpected(kInvalid + ("Endpoint " + endpoint.error()));
  if (auto key = platform::check_wireguard_key(values.public_key); !key)
    return std::unexpected(kInvalid + ("PublicKey " + key.error()));
  return values;
}

std::expected<VpnServer, std::string> import_wireguard_config(const std::string& config_path) {
  auto text = platform::read_small_file(config_path, kMaxConfigBytes);
  if (!text) return std::unexpected("Failed to read config file: " + text.error());
  if (!core::is_valid_utf8(*text))
    return std::unexpected("Failed to read config file: stream did not contain valid UTF-8");
  auto peer = read_peer_values(*text);
  if (!peer) return std::unexpected(peer.error());
  // Only the id, endpoint and key differ between imports; the rest is fixed. Importing one file
  // twice gives two ids.
  return VpnServer{"custom-" + core::new_uuid_string(),
                   "Custom Server",
                   "Unknown",
                   "XX",
                   "Unknown",
                   std::move(peer->endpoint),
                   std::move(peer->public_key),
                   0,
                   std::nullopt,
                   "WireGuard",
                   true};
}

}  // namespace hx::vpn
