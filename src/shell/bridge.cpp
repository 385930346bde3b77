#include "shell/bridge.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "platform/random.h"
#include "shell/asset_server.h"
#include "shell/bridge_checks.h"

namespace hx::shell {
namespace {

constexpr std::string_view kTokenHeader = "X-Halvorix-Token";
constexpr auto kKeepAlive = std::chrono::seconds(15);
// Bodies are read whole before any check runs, so their size is capped up front.
constexpr std::size_t kMaxBodyBytes = 8u << 20;
// Each open event stream holds a worker; the rest stay free for commands and pages.
constexpr int kMaxEventStreams = 8;

// Events waiting for one open event stream.
struct EventQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> frames;
  bool closed = false;
};

std::string event_frame(const std::string& event, const ipc::Json& payload) {
  ipc::Json data = ipc::Json::object();
  data["event"] = event;
  data["payload"] = payload;
  return fmt::format("event: {}\ndata: {}\n\n", event, ipc::to_compact(data));
}

}  // namespace

std::string new_bridge_token() {
  std::array<std::byte, 16> bytes;
  platform::random_source().fill(bytes);
  std::string token;
  for (auto b : bytes) token += fmt::format("{:02x}", static_cast<unsigned>(b));
  return token;
}

struct Bridge::Impl {
  const ipc::Dispatcher& dispatcher;
  ipc::EventBus& events;
  const AssetTable& assets;
  std::string token;
  int port = 0;
  httplib::Server server;
  std::mutex streams_mutex;
  std::vector<std::weak_ptr<EventQueue>> streams;
  std::atomic<bool> stopping = false;
  std::atomic<bool> run_started = false;
  std::atomic<bool> run_returned = false;
  std::atomic<int> open_streams = 0;

  Impl(const ipc::Dispatcher& d, ipc::EventBus& e, const AssetTable& a, std::string t)
      : dispatcher(d), events(e), assets(a), token(std::move(t)) {
    // Event streams hold a worker each; leave room for commands beside them.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_pre_routing_handler([this](const auto& req, auto& res) {
      if (trusted_origin(req)) return httplib::Server::HandlerResponse::Unhandled;
      forbid(res);
      return httplib::Server::HandlerResponse::Handled;
    });
    server.Post(R"(/ipc/(.*))", [this](const auto& req, auto& res) { command(req, res); });
    server.Get("/events", [this](const auto& req, auto& res) { event_stream(req, res); });
    server.Get(R"(/.*)", [this](const auto& req, auto& res) { asset(req, res); });
  }

  static void forbid(httplib::Response& res) {
    res.status = 403;
    res.set_content("\"Forbidden\"", "application/json");
  }

  bool trusted_origin(const httplib::Request& req) const {
    std::string origin = req.get_header_value("Origin");
    return shell::trusted_origin(
        port, req.get_header_value("Host"),
        req.has_header("Origin") ? std::optional<std::string_view>(origin) : std::nullopt);
  }

  // Commands take the token from their header only: a cookie would travel with requests that
  // other local sites make, and the query would end up in logs.
  bool command_authorised(const httplib::Request& req) const {
    return same_secret(req.get_header_value(std::string(kTokenHeader)), token);
  }

  bool stream_authorised(const httplib::Request& req) const {
    return same_secret(stream_token(req.get_header_value(std::string(kTokenHeader)), req.target,
                                    req.get_header_value("Cookie")),
                       token);
  }

  void command(const httplib::Request& req, httplib::Response& res) {
    if (!command_authorised(req)) return forbid(res);
    ipc::Json args = ipc::Json::object();
    if (!req.body.empty()) {
      auto parsed = ipc::parse_strict(req.body);
      if (!parsed) {
        res.status = 400;
        res.set_content(ipc::to_compact("invalid JSON body: " + parsed.error()),
                        "application/json");
        return;
      }
      args = std::move(*parsed);
    }
    auto answered = std::make_shared<std::promise<ipc::Reply>>();
    auto reply = answered->get_future();
    dispatcher.invoke({req.matches[1].str(), std::move(args),
                       [answered](ipc::Reply r) { answered->set_value(std::move(r)); }});
    ipc::Reply result = reply.get();
    res.status = result.outcome == ipc::Outcome::Success ? 200 : 422;
    res.set_content(ipc::to_compact(result.value), "application/json");
  }

  void event_stream(const httplib::Request& req, httplib::Response& res) {
    if (!stream_authorised(req)) return forbid(res);
    if (++open_streams > kMaxEventStreams) {
      --open_streams;
      res.status = 503;
      res.set_content("\"Too many event streams\"", "application/json");
      return;
    }
    auto queue = std::make_shared<EventQueue>();
    {
      std::lock_guard lock(streams_mutex);
      std::erase_if(streams, [](const auto& weak) { return weak.expired(); });
      streams.push_back(queue);
    }
    auto subscription =
        events.subscribe([queue](const std::string& event, const ipc::Json& payload) {
          std::lock_guard lock(queue->mutex);
          queue->frames.push_back(event_frame(event, payload));
          queue->changed.notify_all();
        });
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, queue, first = true](std::size_t, httplib::DataSink& sink) mutable {
          if (first) {
            first = false;
            // Opens the stream at once so the page knows it is listening.
            return sink.write(": connected\n\n", 13);
          }
          std::string frame = ": keep-alive\n\n";
          {
            std::unique_lock lock(queue->mutex);
            queue->changed.wait_for(lock, kKeepAlive, [&] {
              return queue->closed || stopping || !queue->frames.empty();
            });
            if (queue->closed || stopping) return false;
            if (!queue->frames.empty()) {
              frame = std::move(queue->frames.front());
              queue->frames.pop_front();
            }
          }
          // Written outside the lock: a slow reader must not hold up the threads that emit.
          return sink.write(frame.data(), frame.size());
        },
        [this, subscription](bool) {
          events.unsubscribe(subscription);
          --open_streams;
        });
  }

  void asset(const httplib::Request& req, httplib::Response& res) {
    auto served = serve_asset(assets, req.target);
    if (!served) {
      res.status = 404;
      res.set_content(served.error(), "text/plain");
      return;
    }
    if (served->content_security_policy)
      res.set_header("Content-Security-Policy", *served->content_security_policy);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(std::move(served->body), served->mime);
  }

  void close_streams() {
    std::lock_guard lock(streams_mutex);
    for (auto& weak : streams) {
      if (auto queue = weak.lock()) {
        std::lock_guard inner(queue->mutex);
        queue->closed = true;
        queue->changed.notify_all();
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
  int bound = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                        : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound < 0) return std::unexpected(fmt::format("cannot listen on 127.0.0.1:{}", port));
  impl_->port = bound;
  return bound;
}

void Bridge::run() {
  impl_->run_started = true;
  if (!impl_->stopping) impl_->server.listen_after_bind();
  impl_->run_returned = true;
}

void Bridge::stop() {
  impl_->stopping = true;
  impl_->close_streams();
  // The server ignores a stop that comes before it listens, so a stop racing with run() waits
  // until the server listens (and stops it) or run() has given up on its own.
  if (!impl_->run_started) return;
  while (!impl_->run_returned) {
    if (impl_->server.is_running()) {
      impl_->server.stop();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string Bridge::url() const {
  return fmt::format("http://127.0.0.1:{}/#token={}", impl_->port, impl_->token);
}

}  // namespace hx::shell
