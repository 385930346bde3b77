#pragma once
// Internal to the loopback bridge, included only by its .cpp files: the Boost types and what
// its connections share. bridge.h stays free of Boost so that its includers compile quickly.
//
// Threads: a few io threads run the io_context; each connection lives on its own strand.
// Command tasks and event emitters run elsewhere and reach a connection only through the
// IoGate, holding it by weak_ptr, so nothing outside the io threads ever owns a connection.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/string.hpp>

#include "ipc/event_bus.h"
#include "shell/asset_table.h"
#include "shell/bridge_dispatch.h"
#include "shell/save_grants.h"

namespace hx::shell::bridge_io {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// How long a client may take to accept one response or one event.
inline constexpr auto kSendTimeout = std::chrono::seconds(30);

inline std::string_view view(boost::beast::string_view text) {
  return {text.data(), text.size()};
}

// Lets threads outside the bridge hand work to its io threads while the io_context exists.
// Once the bridge is being destroyed the work is dropped on the calling thread, so a late
// reply or event never touches a destroyed io_context.
class IoGate {
 public:
  explicit IoGate(net::io_context& io) : io_(&io) {}

  template <class Work>
  void post(Work work) {
    std::lock_guard lock(mutex_);
    if (io_) net::post(*io_, std::move(work));
  }
  void close() {
    std::lock_guard lock(mutex_);
    io_ = nullptr;
  }

 private:
  std::mutex mutex_;
  net::io_context* io_;
};

// One open client connection, as stop sees it.
class Connection {
 public:
  virtual ~Connection() = default;
  // Ends the connection; safe from any thread.
  virtual void close() = 0;
};

// Owns every open connection: one that waits for a command's reply has no I/O in flight to
// keep it alive, and stop must reach them all.
class ConnectionSet {
 public:
  // False once closed: the caller drops the connection.
  [[nodiscard]] bool add(std::shared_ptr<Connection> connection);
  void remove(const Connection* connection);
  // Closes every connection and refuses new ones.
  void close_all();
  std::size_t size();
  // Destroys every connection; only when no io thread runs.
  void clear();

 private:
  std::mutex mutex_;
  bool closed_ = false;
  std::unordered_map<const Connection*, std::shared_ptr<Connection>> open_;
};

// What the connections of one bridge share. It outlives the io_context, since connections
// destroyed with the io_context still read it.
struct BridgeContext {
  BridgeContext(const ipc::Dispatcher& d, ipc::EventBus& e, const AssetTable& a, std::string t)
      : dispatcher(d), events(e), assets(a), token(std::move(t)) {}

  const ipc::Dispatcher& dispatcher;
  ipc::EventBus& events;
  const AssetTable& assets;
  const std::string token;
  int port = 0;  // set by bind, before any io thread runs
  std::shared_ptr<IoGate> gate;
  ConnectionSet connections;
  std::atomic<int> open_streams = 0;
  // The paths the pages of this bridge chose to save to.
  SaveGrants save_grants;
};

// One of the few event streams kept open at once, held for as long as the stream lives.
class StreamSlot {
 public:
  // nullopt when every slot is taken.
  [[nodiscard]] static std::optional<StreamSlot> take(BridgeContext& context);
  StreamSlot(StreamSlot&& other) noexcept : open_(std::exchange(other.open_, nullptr)) {}
  StreamSlot& operator=(StreamSlot&&) = delete;
  ~StreamSlot() {
    if (open_) --*open_;
  }

 private:
  explicit StreamSlot(std::atomic<int>& open) : open_(&open) {}
  std::atomic<int>* open_;
};

// Serves HTTP requests on an accepted socket until the client, an error or stop ends it.
void serve_connection(tcp::socket socket, BridgeContext& context);

// Takes over a connection whose GET /events passed its checks and streams events on it.
void open_event_stream(tcp::socket socket, unsigned http_version, StreamSlot slot,
                       BridgeContext& context);

}  // namespace hx::shell::bridge_io
