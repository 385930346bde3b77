#pragma once
// The loopback bridge: the embedded pages, the command dispatcher and the event bus over HTTP
// on 127.0.0.1, for a browser, for scripts and for machines without a display.
//
//   GET  /<asset>             the pages, as the desktop shell serves them
//   POST /ipc/<command>       body: the JSON arguments object; header X-Halvorix-Token
//                             200 + the command's JSON value, or 422 + the failure's value
//   GET  /events?token=...    Server-Sent Events: "event: <name>", "data: {event, payload}"
//   POST /shell/<facility>    the shell facilities the back end keeps for a browser (see
//                             bridge_shell.h); token, answers and statuses as for commands
//
// A missing or wrong token, a Host other than 127.0.0.1:PORT or localhost:PORT, or a foreign
// Origin answers 403 and runs nothing.

#include <expected>
#include <memory>
#include <string>

#include "ipc/event_bus.h"
#include "shell/asset_table.h"

// Declared, not included: ipc/dispatcher.h brings standalone Asio, whose global names clash
// with the Boost.Asio the bridge is built on.
namespace hx::ipc {
class Dispatcher;
}

namespace hx::shell {

// 128 random bits as 32 lower-case hex characters.
std::string new_bridge_token();

class Bridge {
 public:
  Bridge(const ipc::Dispatcher& dispatcher, ipc::EventBus& events, const AssetTable& assets,
         std::string token);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Binds 127.0.0.1:port (0: any free port). Returns the bound port, or an error text.
  [[nodiscard]] std::expected<int, std::string> bind(int port);
  // Serves until stop(); call after bind.
  void run();
  // Ends run() and every open event stream. Safe from any thread.
  void stop();

  // "http://127.0.0.1:PORT/#token=TOKEN"
  std::string url() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hx::shell
