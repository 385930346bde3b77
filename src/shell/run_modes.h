#pragma once
// The program's run modes, chosen by main from the command line.

#include <string>
#include <vector>

#include "shell/asset_table.h"

namespace hx::shell {

struct Startup {
  bool service = false;  // "--service" anywhere, exact and case-sensitive
  bool serve = false;    // "--serve": the loopback bridge instead of the window
  int port = 0;          // "--port N"; 0 picks a free port
  bool help = false;     // "--help": the options, then exit
  bool version = false;  // "--version": the product and its version, then exit
  std::string error;     // a malformed command line
};

// What "--help" prints.
std::string usage_text();
// What "--version" prints: "Halvorix Suite 1.0.0".
std::string version_text();

Startup parse_command_line(const std::vector<std::string>& args);

// Service mode: exit code 0 after the service stopped, 1 when the dispatcher cannot start.
[[nodiscard]] int run_service_mode();
// Serves the loopback bridge until SIGINT or SIGTERM; returns the exit code.
[[nodiscard]] int run_bridge_mode(int port, const AssetTable& assets);
// The desktop window; returns only when the program ends.
[[nodiscard]] int run_desktop_mode(const AssetTable& assets);
// Whether a display is there to show a window on.
bool display_available();

}  // namespace hx::shell
