// The loopback bridge's server: a few io threads, one acceptor, and stop from any thread. The
// connections themselves live in bridge_session.cpp and bridge_events.cpp.

#include "shell/bridge.h"

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "platform/random.h"
#include "shell/bridge_io.h"

namespace hx::shell {
namespace {

namespace io = bridge_io;
namespace net = bridge_io::net;
using bridge_io::tcp;

// Requests never wait on these threads for a command, so a few serve any number of
// connections; they still run synchronous commands and decode pages.
constexpr int kIoThreads = 4;
// Open connections at most; each costs a descriptor.
constexpr std::size_t kMaxConnections = 512;
// After a failed accept (out of descriptors, say), wait before trying again rather than spin.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

}  // namespace

std::string new_bridge_token() {
  std::array<std::byte, 16> bytes;
  platform::random_source().fill(bytes);
  std::string token;
  for (auto b : bytes) token += fmt::format("{:02x}", static_cast<unsigned>(b));
  return token;
}

struct Bridge::Impl {
  // Declared first so that it outlives the io_context: connections destroyed with the
  // io_context still read it.
  io::BridgeContext context;
  net::io_context io_context{kIoThreads};
  tcp::acceptor acceptor{net::make_strand(io_context)};
  net::steady_timer accept_retry{acceptor.get_executor()};
  std::atomic<bool> stopping = false;

  Impl(const ipc::Dispatcher& d, ipc::EventBus& e, const AssetTable& a, std::string t)
      : context(d, e, a, std::move(t)) {
    context.gate = std::make_shared<io::IoGate>(io_context);
  }

  // Late replies and events stop reaching the io_context first; then the connections go while
  // the io_context they use still exists.
  ~Impl() {
    context.gate->close();
    context.connections.clear();
  }

  std::expected<int, std::string> bind(int port) {
    if (port < 0 || port > 65535)
      return std::unexpected(fmt::format("cannot listen on 127.0.0.1:{}", port));
    tcp::endpoint endpoint(net::ip::address_v4::loopback(), static_cast<unsigned short>(port));
    boost::system::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (!ec) context.port = acceptor.local_endpoint(ec).port();
    if (ec) {
      boost::system::error_code ignored;
      acceptor.close(ignored);
      if (ec == net::error::address_in_use)
        return std::unexpected(fmt::format("Port {} is already in use", port));
      return std::unexpected(fmt::format("cannot listen on 127.0.0.1:{}", port));
    }
    return context.port;
  }

  // Runs on the acceptor's strand, like everything else that touches the acceptor.
  void accept_next() {
    acceptor.async_accept(net::make_strand(io_context),
                          [this](boost::system::error_code ec, tcp::socket socket) {
                            on_accept(ec, std::move(socket));
                          });
  }

  void on_accept(boost::system::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;  // closed by stop
    if (ec) return retry_accept();
    // Beyond the cap a connection is closed at once, so that clients that open many and send
    // nothing cannot use up the process's descriptors.
    if (context.connections.size() < kMaxConnections) {
      try {
        io::serve_connection(std::move(socket), context);
      } catch (...) {
        // This connection is lost; the others and the next ones are not.
      }
    }
    accept_next();
  }

  void retry_accept() {
    accept_retry.expires_after(kAcceptRetry);
    accept_retry.async_wait([this](boost::system::error_code ec) {
      if (!ec && acceptor.is_open()) accept_next();
    });
  }

  void close_acceptor() {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    accept_retry.cancel();
  }

  // The io thread's exception boundary: every handler guards itself, so this only keeps a
  // thread serving if one ever does not.
  void serve() {
    for (;;) {
      try {
        io_context.run();
        return;
      } catch (...) {
      }
    }
  }
};

Bridge::Bridge(const ipc::Dispatcher& dispatcher, ipc::EventBus& events, const AssetTable& assets,
               std::string token)
    : impl_(std::make_unique<Impl>(dispatcher, events, assets, std::move(token))) {}

Bridge::~Bridge() {
  stop();
}

std::expected<int, std::string> Bridge::bind(int port) {
  return impl_->bind(port);
}

// Returns once stop has closed the acceptor and every connection and their last handlers have
// run: io_context.run() ends when no work is left.
void Bridge::run() {
  if (impl_->stopping) return;
  // Queued behind a stop that came first, so that stop is never lost.
  net::post(impl_->acceptor.get_executor(), [impl = impl_.get()] { impl->accept_next(); });
  std::vector<std::thread> helpers;
  for (int i = 1; i < kIoThreads; ++i)
    helpers.emplace_back([impl = impl_.get()] { impl->serve(); });
  impl_->serve();
  for (auto& helper : helpers) helper.join();
}

// A stop before run() leaves the acceptor's close queued, and run() then ends at once.
void Bridge::stop() {
  impl_->stopping = true;
  net::post(impl_->acceptor.get_executor(), [impl = impl_.get()] { impl->close_acceptor(); });
  impl_->context.connections.close_all();
}

std::string Bridge::url() const {
  return fmt::format("http://127.0.0.1:{}/#token={}", impl_->context.port, impl_->context.token);
}

}  // namespace hx::shell
