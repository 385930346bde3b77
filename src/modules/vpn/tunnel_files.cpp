/*
 * Composes the WireGuard configuration text and manages the one file and folder that hold it. Both
 * paths start from tunnel_config_folder(), so the steps that write and remove agree on the place.
 * The two steps that can fail pass the platform's reason on behind a fixed prefix; the removals
 * report nothing to their caller.
 */
#include "modules/vpn/tunnel_files.h"

#include "platform/known_folders.h"
#include "platform/private_files.h"

namespace hx::vpn {

std::filesystem::path tunnel_config_folder() {
  return platform::known_folder(platform::KnownFolder::Temp) / "halvorix_vpn";
}

std::filesystem::path tunnel_config_file() {
  return tunnel_config_folder() / (std::string(kTunnelName) + ".conf");
}

// Only the private key, the server's public key and its endpoint vary. The two AllowedIPs ranges
// cover every IPv4 and IPv6 address.
std::string tunnel_config_text(const std::string& private_key, const VpnServer& server) {
  return "[Interface]\n"
         "PrivateKey = " +
         private_key +
         "\n"
         "Address = 10.66.66.2/32\n"
         "DNS = 1.1.1.1, 8.8.8.8\n"
         "MTU = 1420\n"
         "\n"
         "[Peer]\n"
         "PublicKey = " +
         server.public_key +
         "\n"
         "Endpoint = " +
         server.endpoint +
         "\n"
         "AllowedIPs = 0.0.0.0/0, ::/0\n"
         "PersistentKeepalive = 25\n";
}

std::expected<void, std::string> make_tunnel_config_folder() {
  if (auto made = platform::make_own_private_folder(tunnel_config_folder()); !made)
    return std::unexpected("Failed to create config directory: " + made.error());
  return {};
}

std::expected<void, std::string> write_tunnel_config(const std::string& text) {
  if (auto written = platform::write_new_private_file(tunnel_config_folder(),
                                                      tunnel_config_file().filename(), text);
      !written)
    return std::unexpected("Failed to write WireGuard config: " + written.error());
  return {};
}

void remove_tunnel_config() {
  // The error_code overload returns a failure here instead of throwing it; a missing file is not
  // even an error.
  std::error_code ignored;
  std::filesystem::remove(tunnel_config_file(), ignored);
}

void remove_tunnel_config_folder() {
  platform::remove_own_folder(tunnel_config_folder());
}

}  // namespace hx::vpn
