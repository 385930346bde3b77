// `powershell` answers the product's fixed scripts; the tunnel query lists the running WireGuard
// tunnel services.

#include <gtest/gtest.h>

#include "platform/emulated_windows/tool_cases.h"

namespace hx::platform::emulated_windows {
std::unique_ptr<EmulatedTool> make_powershell_tool();

namespace {

constexpr const char* kTunnelQuery =
    "Get-Service | Where-Object { $_.Name -like 'WireGuardTunnel$*' -and $_.Status -eq "
    "'Running' } | ForEach-Object { $_.Name }";

void two_tunnels(StateDocument& d) {
  d["wireguard"]["tunnels"] = {{{"name", "hx0"}, {"endpoint", "vpn.example.net:51820"}},
                               "not a tunnel",
                               {{"endpoint", "nameless.example.net:51820"}},
                               {{"name", "office"}, {"endpoint", "203.0.113.7:51820"}}};
}

void broken_area(StateDocument& d) {
  d["wireguard"] = "not an area";
}

TEST(EmulatedPowerShell, AnswersItsKnownScriptsAndFailsAnyOther) {
  auto powershell = make_powershell_tool();
  test::expect_tool_cases(
      *powershell,
      {
          {{"-NoProfile", "-Command", kTunnelQuery}, "running-tunnels.txt", 0, two_tunnels},
          {{"-NoProfile", "-Command", kTunnelQuery}, "", 0},
          {{"-NoProfile", "-Command", kTunnelQuery}, "", 0, broken_area},
          {{"-NoProfile", "-Command", "Get-Service"}, "", 1, two_tunnels},
          {{"-Command", kTunnelQuery}, "", 1, two_tunnels},
          {{"-NoProfile", "-Command", std::string(kTunnelQuery) + " "}, "", 1, two_tunnels},
          {{}, "", 1},
      });
}

}  // namespace
}  // namespace hx::platform::emulated_windows
