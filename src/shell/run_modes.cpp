/*
 * Reads the command line into a Startup and runs the program as a service or as the loopback
 * bridge. The parser only records what it finds, a malformed port included, and leaves acting on
 * it to the caller. Bridge mode serves on the calling thread while a second thread waits for the
 * stop signal; whichever ends first makes the other end too, so both are done before the exit code
 * is returned.
 */
#include "shell/run_modes.h"

#include <cstdlib>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "cmd/register_all.h"
#include "core/storage/database.h"
#include "ipc/dispatcher.h"
#include "ipc/event_bus.h"
#include "modules/service/service_names.h"
#include "platform/service_host.h"
#include "platform/stop_signal.h"
#include "service/service_process.h"
#include "shell/bridge.h"

namespace hx::shell {
namespace {

constexpr const char* kServiceHostLockFile = "halvorix-service.lock";

}  // namespace

// A later valid port replaces an earlier one, but an error once recorded stays even when a valid
// port follows.
Startup parse_command_line(const std::vector<std::string>& args) {
  Startup startup;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--service") startup.service = true;
    if (i == 0) continue;  // the program path counts only for "--service"
    if (args[i] == "--serve") startup.serve = true;
    if (args[i] == "--help") startup.help = true;
    if (args[i] == "--version") startup.version = true;
    if (args[i] == "--port") {
      if (i + 1 >= args.size()) {
        startup.error = "--port needs a number";
        continue;
      }
      // Taking the value also steps over it, so "--port --serve" reports an invalid port and does
      // not turn on serve.
      const std::string& text = args[++i];
      char* end = nullptr;
      long port = std::strtol(text.c_str(), &end, 10);
      // Parsing must stop at the terminator, so "80x" fails. Empty text needs its own test: strtol
      // reads it as 0 with nothing left over, which would pass for "any free port".
      if (text.empty() || *end != '\0' || port < 0 || port > 65535)
        startup.error = "invalid port: " + text;
      else
        startup.port = static_cast<int>(port);
    }
  }
  return startup;
}

std::string usage_text() {
  return "Usage: halvorix [--serve [--port N]] [--service]\n"
         "\n"
         "Without options: the desktop window, or the loopback bridge when there is no display.\n"
         "  --serve      serve the pages and commands on 127.0.0.1 instead of opening a window\n"
         "  --port N     the bridge's port (0 or none: any free port)\n"
         "  --service    run as the Halvorix service\n"
         "  --help       show this text\n"
         "  --version    show the version\n";
}

std::string version_text() {
  return "Halvorix Suite 1.0.0\n";
}

// The lock file's path is set before the dispatcher starts.
int run_service_mode() {
  // One service host per app folder; the lock lies beside the database, which the service
  // itself opens once it runs.
  platform::set_service_host_lock_file(
      (core::database_path().parent_path() / kServiceHostLockFile).string());
  auto ran = platform::service_manager().start_dispatcher(service::kServiceNameWide,
                                                          &service::service_entry);
  if (ran) return 0;
  std::cerr << "Service error: Failed to start service dispatcher: " << ran.error() << std::endl;
  return 1;
}

int run_bridge_mode(int port, const AssetTable& assets) {
  platform::StopSignal stop_signal;
  ipc::Registry registry;
  cmd::register_all_commands(registry);
  ipc::Dispatcher dispatcher(registry, ipc::Runtime::shared());
  Bridge bridge(dispatcher, ipc::event_bus(), assets, new_bridge_token());
  auto bound = bridge.bind(port);
  if (!bound) {
    std::cerr << "error while running Halvorix Suite: " << bound.error() << std::endl;
    return 1;
  }
  std::cout << "Halvorix Suite is serving on " << bridge.url() << std::endl;
  // Started only once the port is bound, so the early return above leaves no thread behind. It
  // uses stop_signal and bridge by reference, and the join below keeps both alive until it has
  // finished.
  std::thread stopper([&] {
    stop_signal.wait();
    bridge.stop();
  });
  bridge.run();
  // run() also ends when the listener fails; wake the stopper in that case.
  stop_signal.wake();
  stopper.join();
  return 0;
}

bool display_available() {
  // A variable that is set but empty counts as no display.
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace hx::shell
