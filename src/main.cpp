// Start-up: choose the run mode from the command line.

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "core/startup/desktop_startup.h"
#include "core/storage/database.h"
#include "modules/management/msp_startup.h"
#include "platform/emulated_windows/host.h"
#include "shell/run_modes.h"

int main(int argc, char** argv) {
  auto startup = hx::shell::parse_command_line(std::vector<std::string>(argv, argv + argc));
  if (startup.service) {
    // As in the bridge, nothing is destroyed at the end: the service's pool work may still run.
    int code = hx::shell::run_service_mode();
    std::cout.flush();
    std::fflush(nullptr);
    _exit(code);
  }
  if (!startup.error.empty()) {
    std::cerr << "halvorix: " << startup.error << std::endl;
    return 2;
  }
  if (startup.help || startup.version) {
    std::cout << (startup.help ? hx::shell::usage_text() : hx::shell::version_text());
    return 0;
  }
  hx::core::open_database_at_startup();
  hx::platform::emulated_windows::install_emulated_windows_host(
      hx::core::database_path().parent_path());
  // The heartbeat reads the endpoint id through the emulated reg, so it resumes only now.
  hx::management::resume_msp_heartbeat();
  if (startup.serve || !hx::shell::display_available()) {
    int code = hx::shell::run_bridge_mode(startup.port, hx::shell::embedded_assets());
    // Like the window, the bridge ends without clean-up: command tasks and scan threads may
    // still be running, and nothing may be destroyed under them.
    std::cout.flush();
    std::fflush(nullptr);
    _exit(code);
  }
  return hx::shell::run_desktop_mode(hx::shell::embedded_assets());
}
