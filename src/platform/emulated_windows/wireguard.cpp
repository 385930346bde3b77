// `wireguard.exe` of WireGuard for Windows: `/installtunnelservice <file>` checks the
// configuration and runs it as the tunnel service named after the file's stem;
// `/uninstalltunnelservice <name>` removes that service. Both need administrator rights. The
// tunnels are kept in the emulated state, so like Windows services they outlast a restart;
// nothing touches the host's network.

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/ascii_text.h"
#include "platform/emulated_windows/emulated_tool.h"
#include "platform/emulated_windows/wireguard_area.h"
#include "platform/windows_path.h"
#include "platform/wireguard_values.h"

namespace hx::platform::emulated_windows {
namespace {

constexpr const char* kWireguardArea = "wireguard";
constexpr const char* kTunnels = "tunnels";
constexpr std::size_t kMaxConfigBytes = 64 * 1024;
constexpr std::size_t kMaxTunnelName = 32;
constexpr const char* kCannotFind = "The system cannot find the file specified. (os error 2)";
constexpr const char* kWireguardUsage =
    "Usage: wireguard.exe [\r\n"
    "    (no argument): elevate and install manager service\r\n"
    "    /installmanagerservice\r\n"
    "    /installtunnelservice CONFIG_PATH\r\n"
    "    /uninstallmanagerservice\r\n"
    "    /uninstalltunnelservice TUNNEL_NAME\r\n"
    "    /managerservice\r\n"
    "    /tunnelservice CONFIG_PATH\r\n"
    "    /ui CMD_READ_HANDLE CMD_WRITE_HANDLE CMD_EVENT_HANDLE LOG_MAPPING_HANDLE\r\n"
    "    /dumplog [/tail]\r\n"
    "    /update\r\n"
    "    /removedriver\r\n"
    "]\r\n";

// A refusal is a completed run with code 1 and a message, unlike state_failure, which returns the
// error side of the result.
[[nodiscard]] ToolResult refused(std::string message) {
  return ToolOutput{1, "", "Error: " + message + "\r\n"};
}

[[nodiscard]] ToolResult state_failure(const std::string& reason) {
  return std::unexpected(ToolError{ToolFailure::CannotStart, reason});
}

// WireGuard names a tunnel after its file; it takes 1 to 32 of these characters.
bool is_tunnel_name(std::string_view name) {
  // The cast matters because std::isalnum is undefined for negative char values, which bytes above
  // 0x7F can be. "hx0" passes; "my tunnel" fails on its space, and an empty name fails before any
  // character is looked at.
  return !name.empty() && name.size() <= kMaxTunnelName && std::ranges::all_of(name, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("_=+.-").contains(c);
  });
}

// The tunnel list of a document, made when missing.
StateDocument& tunnel_list(StateDocument& document) {
  // Indexing creates a missing entry that is not yet an object, so this one test covers both a
  // missing area and one of the wrong type; a wrong type is replaced. The returned reference
  // points into the document, so edits through it are what the update sees.
  auto& area = document[kWireguardArea];
  if (!area.is_object()) area = StateDocument::object();
  auto& tunnels = area[kTunnels];
  if (!tunnels.is_array()) tunnels = StateDocument::array();
  return tunnels;
}

bool lists_tunnel(const StateDocument& tunnels, std::string_view name) {
  return std::ranges::any_of(tunnels, [&](const auto& tunnel) {
    return tunnel.is_object() && tunnel.value("name", std::string()) == name;
  });
}

// An empty field means the key was absent or had no value; check_tunnel_config reports both the
// same way.
struct PeerValues {
  std::string public_key;
  std::string endpoint;
};

struct ConfigValues {
  std::string private_key;
  std::vector<PeerValues> peers;
};

// Section headers and "Key = Value" lines; names of either compared without case, "#" starts a
// comment.
ConfigValues read_config(std::string_view text) {
  ConfigValues values;
  std::string section;
  for (std::string_view line : text_lines(text)) {
    // Without a "#", find gives npos and substr keeps the whole line. The comment is cut before
    // trimming, so "[Peer] # home" is still recognised as a header.
    line = trim_ascii(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    // A lone "[" fails the second test, so a match has at least two characters and size() - 2
    // cannot wrap around.
    if (line.front() == '[' && line.back() == ']') {
      section = ascii_lower(trim_ascii(line.substr(1, line.size() - 2)));
      // Each header starts a new peer, which keeps the peers.back() calls below valid: section can
      // equal "peer" only after an element was added.
      if (section == "peer") values.peers.emplace_back();
      continue;
    }
    // Splits at the first "=" only, so a value that itself ends in "=", as base64 keys do, stays
    // whole. Lines without one are skipped, as are unknown keys and sections; a repeated key
    // overwrites the earlier value.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string key = ascii_lower(trim_ascii(line.substr(0, equals)));
    const std::string value(trim_ascii(line.substr(equals + 1)));
    if (section == "interface" && key == "privatekey") values.private_key = value;
    if (section == "peer" && key == "publickey") values.peers.back().public_key = value;
    if (section == "peer" && key == "endpoint") values.peers.back().endpoint = value;
  }
  return values;
}

[[nodiscard]] std::optional<std::string> file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit is requested, so the caller can tell a file of exactly 65536
  // bytes, which is accepted, from a longer one, without reading the rest of it.
  std::string text(kMaxConfigBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets eofbit and failbit, which is the normal case here; only
  // badbit counts as a read error.
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

class WireGuardTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "wireguard"; }

  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    if (auto present = check_program_file(request, state); !present)
      return std::unexpected(present.error());
    const auto& args = request.args;
    // Usage errors are answered before the elevation is looked up, so a malformed command gets the
    // usage text whatever the user's rights.
    if (args.size() != 2) return ToolOutput{1, "", kWireguardUsage};
    const bool install = args[0] == "/installtunnelservice";
    if (!install && args[0] != "/uninstalltunnelservice") return ToolOutput{1, "", kWireguardUsage};
    auto elevated = state.elevated();
    if (!elevated) return state_failure(elevated.error());
    if (!*elevated) return refused("Access is denied.");
    return install ? install_tunnel(args[1], state) : uninstall_tunnel(args[1], state);
  }

 private:
  [[nodiscard]] static ToolResult install_tunnel(const std::string& path_text,
                                                 EmulatedState& state) {
    // A path that does not map to the emulated drive C: is used just as it was typed.
    const auto path = path_under_drive_c(drive_c_beside(state.file()), path_text)
                          .value_or(std::filesystem::path(path_text));
    const std::string file_name = path.filename().string();
    if (!file_name.ends_with(".conf")) return refused("Path must end in .conf");
    // Drops the five characters of ".conf": "hx0.conf" gives "hx0". A file named only ".conf"
    // leaves an empty name, which is_tunnel_name refuses.
    const std::string tunnel = file_name.substr(0, file_name.size() - 5);
    if (!is_tunnel_name(tunnel)) return refused("Tunnel name is not valid");
    auto text = file_text(path);
    if (!text) return refused("Unable to read configuration file");
    if (text->size() > kMaxConfigBytes) return refused("Configuration file is too large");
    if (auto valid = check_tunnel_config(*text); !valid)
      return refused("Invalid configuration: " + valid.error());
    // front() relies on the check above, which fails when there is no peer. With several peers
    // only the first one's endpoint is recorded.
    const std::string endpoint = read_config(*text).peers.front().endpoint;
    bool running = false;
    auto written = state.update([&](StateDocument& document) {
      auto& tunnels = tunnel_list(document);
      // Looking up and adding happen in the same update, so the decision rests on the very
      // document that is changed. A duplicate leaves the list as it was and is refused afterwards.
      running = lists_tunnel(tunnels, tunnel);
      if (!running) tunnels.push_back({{"name", tunnel}, {"endpoint", endpoint}});
    });
    if (!written) return state_failure(written.error());
    if (running) return refused("Tunnel already installed and running");
    return ToolOutput{0, "", ""};
  }

  [[nodiscard]] static ToolResult uninstall_tunnel(const std::string& tunnel,
                                                   EmulatedState& state) {
    bool listed = false;
    auto written = state.update([&](StateDocument& document) {
      auto& tunnels = tunnel_list(document);
      listed = lists_tunnel(tunnels, tunnel);
      StateDocument kept = StateDocument::array();
      for (const auto& entry : tunnels) {
        // Drops every entry with this exact name, case included, and keeps the others in order,
        // also those that are not objects.
        if (!entry.is_object() || entry.value("name", std::string()) != tunnel)
          kept.push_back(entry);
      }
      tunnels = std::move(kept);
    });
    if (!written) return state_failure(written.error());
    if (!listed) return refused("Tunnel service does not exist");
    return ToolOutput{0, "", ""};
  }
};

}  // namespace

std::string tunnel_service_name(std::string_view tunnel) {
  return "WireGuardTunnel$" + std::string(tunnel);
}

std::vector<std::string> installed_tunnels(const StateDocument& document) {
  std::vector<std::string> names;
  // The document is const here, so nothing can be created on the way as tunnel_list does; each
  // level is tested before it is indexed, and a missing or wrongly typed one yields an empty list.
  if (!document.contains(kWireguardArea) || !document[kWireguardArea].is_object()) return names;
  const auto& area = document[kWireguardArea];
  if (!area.contains(kTunnels) || !area[kTunnels].is_array()) return names;
  for (const auto& tunnel : area[kTunnels]) {
    if (tunnel.is_object() && tunnel.contains("name") && tunnel["name"].is_string())
      names.push_back(tunnel["name"].get<std::string>());
  }
  return names;
}

std::expected<void, std::string> check_tunnel_config(std::string_view text) {
  const ConfigValues values = read_config(text);
  // Stops at the first fault, private key before peers and peers in file order, so the message
  // names just one problem.
  if (values.private_key.empty()) return std::unexpected("[Interface] has no PrivateKey");
  if (!check_wireguard_key(values.private_key))
    return std::unexpected("PrivateKey is not a valid key");
  if (values.peers.empty()) return std::unexpected("there is no [Peer]");
  for (const auto& peer : values.peers) {
    if (peer.public_key.empty()) return std::unexpected("a [Peer] has no PublicKey");
    if (!check_wireguard_key(peer.public_key))
      return std::unexpected("PublicKey is not a valid key");
    if (peer.endpoint.empty()) return std::unexpected("a [Peer] has no Endpoint");
    if (!check_wireguard_endpoint(peer.endpoint))
      return std::unexpected("Endpoint is not host:port");
  }
  return {};
}

std::expected<void, ToolError> check_program_file(const ToolRequest& request,
                                                  const EmulatedState& state) {
  auto file = path_under_drive_c(drive_c_beside(state.file()), request.program);
  if (!file) return {};
  std::error_code error;
  // The error_code overload does not throw; a path that cannot be examined counts as missing.
  if (std::filesystem::exists(*file, error)) return {};
  return std::unexpected(ToolError{ToolFailure::CannotStart, kCannotFind});
}

std::unique_ptr<EmulatedTool> make_wireguard_tool() {
  return std::make_unique<WireGuardTool>();
}

}  // namespace hx::platform::emulated_windows
