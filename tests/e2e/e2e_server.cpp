// The loopback bridge with the real pages and the real commands, plus one command that makes a
// back-end worker thread emit an event, so browser tests can watch an event reach a page.

#include <chrono>
#include <iostream>
#include <thread>

#include "cmd/register_all.h"
#include "core/startup/desktop_startup.h"
#include "ipc/dispatcher.h"
#include "ipc/event_bus.h"
#include "shell/bridge.h"

int main() {
  hx::core::open_database_at_startup();
  hx::ipc::Registry registry;
  hx::cmd::register_all_commands(registry);
  registry.add(
      "e2e_emit_event", hx::ipc::Mode::Async, {"event", "payload"},
      [](std::string event, hx::ipc::Json payload) {
        std::thread([event, payload] { hx::ipc::event_bus().emit(event, payload); }).detach();
        return std::expected<void, std::string>();
      });
  hx::ipc::Dispatcher dispatcher(registry, hx::ipc::Runtime::shared());
  hx::shell::Bridge bridge(dispatcher, hx::ipc::event_bus(), hx::shell::embedded_assets(),
                           hx::shell::new_bridge_token());
  auto port = bridge.bind(0);
  if (!port) {
    std::cerr << port.error() << std::endl;
    return 1;
  }
  std::cout << "Halvorix Suite is serving on " << bridge.url() << std::endl;
  bridge.run();  // ended by the test killing the process
}
