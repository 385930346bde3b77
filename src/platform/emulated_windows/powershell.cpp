// `powershell -NoProfile -Command <script>`: the product runs a few fixed scripts, and each has an
// answer here; any other script fails with no output, as a script error would.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/emulated_windows/emulated_tool.h"
#include "platform/emulated_windows/event_log_area.h"
#include "platform/emulated_windows/wireguard_area.h"

namespace hx::platform::emulated_windows {
namespace {

struct KnownScript {
  std::string_view text;
  ToolResult (*answer)(EmulatedState&);
};

[[nodiscard]] ToolResult cannot_read(const std::string& reason) {
  return std::unexpected(ToolError{ToolFailure::CannotStart, reason});
}

// Connections the Windows Filtering Platform blocked (event 5157), at most the newest 100. Only
// an administrator may read the Security log; for anyone else the query finds nothing, and with
// its errors silenced the count is 0.
[[nodiscard]] ToolResult blocked_connection_events(EmulatedState& state) {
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
[[nodiscard]] ToolResult running_tunnel_services(EmulatedState& state) {
  auto document = state.read();
  if (!document) return cannot_read(document.error());
  std::string out;
  for (const auto& tunnel : installed_tunnels(*document))
    out += tunnel_service_name(tunnel) + "\r\n";
  return ToolOutput{0, out, ""};
}

constexpr KnownScript kScripts[] = {
    {"(Get-WinEvent -FilterHashtable @{LogName='Security';Id=5157} -MaxEvents 100 "
     "-ErrorAction SilentlyContinue | Measure-Object).Count",
     &blocked_connection_events},
    {"Get-Service | Where-Object { $_.Name -like 'WireGuardTunnel$*' -and $_.Status -eq "
     "'Running' } | ForEach-Object { $_.Name }",
     &running_tunnel_services},
};

class PowerShellTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "powershell"; }

  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    const auto& args = request.args;
    if (args.size() == 3 && args[0] == "-NoProfile" && args[1] == "-Command") {
      for (const auto& script : kScripts) {
        if (script.text == args[2]) return script.answer(state);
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
