// `powershell -NoProfile -Command <script>`: the product runs a few fixed scripts, and each has an
// answer here; any other script fails with no output, as a script error would. Defender's status
// comes from the "defender" area (the signature time only when it records one) and the
// registry's real-time switch, the screen saver's values from the "registry" area:
//
//   {"defender": {"am_service_enabled": true, "antivirus_enabled": true,
//                 "signature_last_updated": "3/1/2026 4:12:09 AM"},
//    "registry": {"HKEY_CURRENT_USER\\Control Panel\\Desktop":
//                   {"ScreenSaverIsSecure": {"type": "REG_SZ", "data": "1"}}}}
//
// The signature check reads its file's path from the environment variable HX_SIG_PATH and
// answers from the "authenticode" area, keyed by the path exactly as passed; no file on this
// platform carries a signature that could be checked for real. A listed file whose content no
// longer has the listed digest reports HashMismatch; an unlisted one is NotSigned:
//
//   {"authenticode": {"/opt/app/tool.exe": {"status": 0, "subject": "CN=Example Ltd",
//                                           "thumbprint": "AB12...", "sha256": "<hex>"}}}

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/ascii_text.h"
#include "platform/emulated_windows/emulated_tool.h"
#include "platform/emulated_windows/event_log_area.h"
#include "platform/emulated_windows/reg.h"
#include "platform/emulated_windows/wireguard_area.h"
#include "platform/file_digest.h"
#include "platform/file_read.h"

namespace hx::platform::emulated_windows {
namespace {

struct KnownScript {
  std::string_view text;
  ToolResult (*answer)(const ToolRequest&, EmulatedState&);
};

[[nodiscard]] ToolResult cannot_read(const std::string& reason) {
  return std::unexpected(ToolError{ToolFailure::CannotStart, reason});
}

// Connections the Windows Filtering Platform blocked (event 5157), at most the newest 100. Only
// an administrator may read the Security log; for anyone else the query finds nothing, and with
// its errors silenced the count is 0.
[[nodiscard]] ToolResult blocked_connection_events(const ToolRequest&, EmulatedState& state) {
  constexpr std::uint32_t kBlockedConnection = 5157;
  constexpr std::size_t kMaxEvents = 100;
  auto document = state.read();
  if (!document) return cannot_read(document.error());
  std::size_t count = 0;
  if (document->value("elevated", false))
    count = std::min(count_logged_events(*document, "Security", kBlockedConnection), kMaxEvents);
  return ToolOutput{0, std::to_string(count) + "\r\n", ""};
}

// The names of the running WireGuard tunnel services, one a line.
[[nodiscard]] ToolResult running_tunnel_services(const ToolRequest&, EmulatedState& state) {
  auto document = state.read();
  if (!document) return cannot_read(document.error());
  std::string out;
  for (const auto& tunnel : installed_tunnels(*document))
    out += tunnel_service_name(tunnel) + "\r\n";
  return ToolOutput{0, out, ""};
}

using Property = std::pair<std::string, std::string>;

// Format-List: one "Name : value" line a property, the names padded to the longest.
std::string format_list(const std::vector<Property>& properties) {
  if (properties.empty()) return "";
  std::size_t width = 0;
  for (const auto& [name, value] : properties) width = std::max(width, name.size());
  std::string out = "\r\n\r\n";
  for (const auto& [name, value] : properties)
    out += fmt::format("{:<{}} : {}\r\n", name, width, value);
  return out + "\r\n\r\n\r\n";
}

bool defender_switch(const StateDocument& document, const char* name) {
  const auto area = document.find("defender");
  if (area == document.end() || !area->is_object()) return true;
  const auto value = area->find(name);
  return value == area->end() || !value->is_boolean() || value->get<bool>();
}

// "3/1/2026 4:12:09 AM": the area's text. With none recorded the value is empty, as Format-List
// prints a property that has no value; nothing is made up.
std::string signature_time(const StateDocument& document) {
  const auto area = document.find("defender");
  if (area != document.end() && area->is_object() && area->contains("signature_last_updated") &&
      (*area)["signature_last_updated"].is_string())
    return (*area)["signature_last_updated"];
  return "";
}

const char* true_false(bool value) {
  return value ? "True" : "False";
}

[[nodiscard]] ToolResult defender_status(const ToolRequest&, EmulatedState& state) {
  auto document = state.read();
  if (!document) return cannot_read(document.error());
  const auto* disabled = registry_area_value(*document, kRealTimeProtection, kDisableRealtime);
  const bool real_time = !disabled || (disabled->is_number_unsigned() && *disabled == 0);
  return ToolOutput{
      0,
      format_list(
          {{"AMServiceEnabled", true_false(defender_switch(*document, "am_service_enabled"))},
           {"AntivirusEnabled", true_false(defender_switch(*document, "antivirus_enabled"))},
           {"RealTimeProtectionEnabled", true_false(real_time)},
           {"AntivirusSignatureLastUpdated", signature_time(*document)}}),
      ""};
}

// ScreenSaverIsSecure and ScreenSaveTimeOut as REG_SZ values (fresh "0" and "900"); one the area
// sets to null is missing and, errors silenced, simply not listed.
[[nodiscard]] ToolResult screen_saver_values(const ToolRequest&, EmulatedState& state) {
  static constexpr char kDesktop[] = "HKEY_CURRENT_USER\\Control Panel\\Desktop";
  static constexpr std::pair<const char*, const char*> kValues[] = {{"ScreenSaverIsSecure", "0"},
                                                                    {"ScreenSaveTimeOut", "900"}};
  auto document = state.read();
  if (!document) return cannot_read(document.error());
  std::vector<Property> properties;
  for (const auto& [name, shipped] : kValues) {
    const auto* value = registry_area_value(*document, kDesktop, name);
    if (!value) {
      properties.emplace_back(name, shipped);
    } else if (value->is_object() && value->contains("data") && (*value)["data"].is_string()) {
      properties.emplace_back(name, (*value)["data"].get<std::string>());
    }
  }
  if (properties.empty()) return ToolOutput{0, "", ""};
  const std::string provider = "Microsoft.PowerShell.Core\\Registry";
  properties.insert(properties.end(),
                    {{"PSPath", provider + "::" + kDesktop},
                     {"PSParentPath", provider + "::HKEY_CURRENT_USER\\Control Panel"},
                     {"PSChildName", "Desktop"},
                     {"PSDrive", "HKCU"},
                     {"PSProvider", provider}});
  return ToolOutput{0, format_list(properties), ""};
}

constexpr std::string_view kSignatureScript =
    "$sig = Get-AuthenticodeSignature -LiteralPath $env:HX_SIG_PATH; $sig | Select-Object "
    "-Property Status, @{Name='Signer';Expression={$_.SignerCertificate.Subject}}, "
    "@{Name='Thumbprint';Expression={$_.SignerCertificate.Thumbprint}} | ConvertTo-Json -Compress";

// The signature status numbers of PowerShell.
constexpr int kNotSigned = 2;
constexpr int kHashMismatch = 3;

// The value of `name` in the child's environment as the request sets it; the last entry wins.
std::optional<std::string> requested_variable(const ToolRequest& request, std::string_view name) {
  std::optional<std::string> value;
  for (const std::string& entry : request.environment) {
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
      value = entry.substr(name.size() + 1);
  }
  return value;
}

// Whether the file's content has the digest `expected` (hexadecimal, either case).
bool content_has_digest(const std::string& file, const std::string& expected) {
  const auto digest = sha256_file(file);
  return digest && *digest == ascii_lower(expected);
}

std::string signature_json(const StateDocument& status, const StateDocument& signer,
                           const StateDocument& thumbprint) {
  auto text = [](const StateDocument& value) {
    return value.dump(-1, ' ', false, StateDocument::error_handler_t::replace);
  };
  return "{\"Status\":" + text(status) + ",\"Signer\":" + text(signer) +
         ",\"Thumbprint\":" + text(thumbprint) + "}\r\n";
}

// A member of the table's entry when it has the kind PowerShell could print there, else null.
StateDocument entry_member(const StateDocument& entry, const char* name, bool number_allowed) {
  const auto member = entry.find(name);
  if (member == entry.end()) return nullptr;
  if (member->is_string() || (number_allowed && member->is_number())) return *member;
  return nullptr;
}

[[nodiscard]] ToolResult authenticode_signature(const ToolRequest& request, EmulatedState& state) {
  const auto path = requested_variable(request, "HX_SIG_PATH");
  if (!path)
    return ToolOutput{1, signature_json(nullptr, nullptr, nullptr),
                      "Get-AuthenticodeSignature : Cannot bind argument to parameter "
                      "'LiteralPath' because it is null.\r\n"};
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(*path, error)))
    return ToolOutput{1, signature_json(nullptr, nullptr, nullptr),
                      "Get-AuthenticodeSignature : Cannot find path '" + *path +
                          "' because it does not exist.\r\n"};
  auto document = state.read();
  if (!document) return cannot_read(document.error());
  const auto table = document->find("authenticode");
  if (table == document->end() || !table->is_object() || !table->contains(*path) ||
      !(*table)[*path].is_object())
    return ToolOutput{0, signature_json(kNotSigned, nullptr, nullptr), ""};
  const StateDocument& entry = (*table)[*path];
  StateDocument status = entry_member(entry, "status", true);
  const StateDocument digest = entry_member(entry, "sha256", false);
  if (digest.is_string() && !content_has_digest(*path, digest.get<std::string>()))
    status = kHashMismatch;
  return ToolOutput{0,
                    signature_json(status, entry_member(entry, "subject", false),
                                   entry_member(entry, "thumbprint", false)),
                    ""};
}

constexpr KnownScript kScripts[] = {
    {"Get-MpComputerStatus | Select-Object -Property AMServiceEnabled,AntivirusEnabled,"
     "RealTimeProtectionEnabled,AntivirusSignatureLastUpdated | Format-List",
     &defender_status},
    {"Get-ItemProperty -Path 'HKCU:\\Control Panel\\Desktop' -Name "
     "ScreenSaverIsSecure,ScreenSaveTimeOut -ErrorAction SilentlyContinue | Format-List",
     &screen_saver_values},
    {"(Get-WinEvent -FilterHashtable @{LogName='Security';Id=5157} -MaxEvents 100 "
     "-ErrorAction SilentlyContinue | Measure-Object).Count",
     &blocked_connection_events},
    {"Get-Service | Where-Object { $_.Name -like 'WireGuardTunnel$*' -and $_.Status -eq "
     "'Running' } | ForEach-Object { $_.Name }",
     &running_tunnel_services},
    {kSignatureScript, &authenticode_signature},
};

class PowerShellTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "powershell"; }

  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    const auto& args = request.args;
    const bool plain = args.size() == 3 && args[0] == "-NoProfile" && args[1] == "-Command";
    const bool non_interactive = args.size() == 4 && args[0] == "-NoProfile" &&
                                 args[1] == "-NonInteractive" && args[2] == "-Command";
    if (plain || non_interactive) {
      for (const auto& script : kScripts) {
        if (script.text == args.back()) return script.answer(request, state);
      }
    }
    return ToolOutput{1, "", ""};
  }
};

}  // namespace

std::unique_ptr<EmulatedTool> make_powershell_tool() {
  return std::make_unique<PowerShellTool>();
}

}  // namespace hx::platform::emulated_windows
