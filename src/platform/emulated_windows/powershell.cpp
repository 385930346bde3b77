// `powershell -NoProfile -Command <script>`: the product runs a few fixed scripts, and each has an
// answer here; any other script fails with no output, as a script error would.

#include <string>
#include <vector>

#include "platform/emulated_windows/emulated_tool.h"
#include "platform/emulated_windows/wireguard_area.h"

namespace hx::platform::emulated_windows {
namespace {

struct KnownScript {
  std::string_view text;
  ToolResult (*answer)(EmulatedState&);
};

ToolResult cannot_read(const std::string& reason) {
  return std::unexpected(ToolError{ToolFailure::CannotStart, reason});
}

// The names of the running WireGuard tunnel services, one a line.
ToolResult running_tunnel_services(EmulatedState& state) {
  auto document = state.read();
  if (!document) return cannot_read(document.error());
  std::string out;
  for (const auto& tunnel : installed_tunnels(*document))
    out += tunnel_service_name(tunnel) + "\r\n";
  return ToolOutput{0, out, ""};
}

constexpr KnownScript kScripts[] = {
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
