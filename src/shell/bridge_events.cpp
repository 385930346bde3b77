// The bridge's Server-Sent Events: one stream per GET /events, fed by the event bus.
//
// Emitters (any thread) only append a frame to the stream's queue and post a wake-up; the
// stream's strand writes the frames, outside any lock an emitter takes, so a slow reader never
// holds up the threads that emit. An idle stream sends a keep-alive comment every 15 seconds.

#include <array>
#include <chrono>
#include <deque>

#include <fmt/format.h>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "shell/bridge_io.h"

namespace hx::shell::bridge_io {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

constexpr auto kKeepAlive = std::chrono::seconds(15);
// Open streams are cheap now, but each one copies every event; a page needs one.
constexpr int kMaxEventStreams = 8;
constexpr std::string_view kOpening = ": connected\n\n";
constexpr std::string_view kKeepAliveComment = ": keep-alive\n\n";

std::string event_frame(const std::string& event, const ipc::Json& payload) {
  ipc::Json data = ipc::Json::object();
  data["event"] = event;
  data["payload"] = payload;
  return fmt::format("event: {}\ndata: {}\n\n", event, ipc::to_compact(data));
}

// Frames waiting for one stream, in the order they were emitted.
struct FrameQueue {
  std::mutex mutex;
  std::deque<std::string> frames;

  void push(std::string frame) {
    std::lock_guard lock(mutex);
    frames.push_back(std::move(frame));
  }
  std::optional<std::string> pop() {
    std::lock_guard lock(mutex);
    if (frames.empty()) return std::nullopt;
    std::string frame = std::move(frames.front());
    frames.pop_front();
    return frame;
  }
};

class EventStream : public Connection, public std::enable_shared_from_this<EventStream> {
 public:
  EventStream(tcp::socket socket, unsigned http_version, StreamSlot slot, BridgeContext& context)
      : context_(context),
        slot_(std::move(slot)),
        executor_(socket.get_executor()),
        stream_(std::move(socket)),
        keep_alive_(executor_),
        head_{http::status::ok, http_version},
        head_writer_(head_) {}

  ~EventStream() override { unsubscribe(); }

  void start();
  void close() override;

 private:
  // Every step that runs on the strand goes through here: an exception ends this stream and
  // nothing else.
  template <class... Args>
  auto guarded(void (EventStream::*step)(Args...)) {
    return [self = shared_from_this(), step](Args... args) {
      try {
        ((*self).*step)(std::move(args)...);
      } catch (...) {
        self->finish();
      }
    };
  }

  void open() {
    if (finished_) return;
    subscribe();
    // The read only notices the client leaving; it never times out.
    stream_.expires_never();
    watch_for_close();
    head_.set(http::field::content_type, "text/event-stream");
    head_.set(http::field::cache_control, "no-store");
    head_.chunked(true);
    writing_ = true;
    stream_.expires_after(kSendTimeout);
    http::async_write_header(stream_, head_writer_, guarded(&EventStream::on_head_sent));
  }

  // The listener holds the queue and the gate, never the stream itself: the bus may call it
  // after the stream is gone.
  void subscribe() {
    subscription_ =
        context_.events.subscribe([queue = queue_, gate = context_.gate, weak = weak_from_this()](
                                      const std::string& event, const ipc::Json& payload) {
          queue->push(event_frame(event, payload));
          gate->post([weak] {
            if (auto self = weak.lock()) self->wake();
          });
        });
  }

  void unsubscribe() {
    if (subscription_) context_.events.unsubscribe(*subscription_);
    subscription_.reset();
  }

  // On an io thread, not yet on the stream's strand.
  void wake() { net::dispatch(executor_, guarded(&EventStream::send_next)); }

  void watch_for_close() {
    stream_.async_read_some(net::buffer(discard_), guarded(&EventStream::on_client_read));
  }

  void on_client_read(beast::error_code ec, std::size_t) {
    if (ec) return finish();
    watch_for_close();
  }

  // Opens the stream at once so the page knows it is listening.
  void on_head_sent(beast::error_code ec, std::size_t) {
    writing_ = false;
    if (ec) return finish();
    send(std::string(kOpening));
  }

  void send_next() {
    if (writing_ || finished_) return;
    if (auto frame = queue_->pop()) send(std::move(*frame));
  }

  void send(std::string frame) {
    writing_ = true;
    sending_ = std::move(frame);
    stream_.expires_after(kSendTimeout);
    net::async_write(stream_, http::make_chunk(net::buffer(sending_)),
                     guarded(&EventStream::on_sent));
  }

  void on_sent(beast::error_code ec, std::size_t) {
    writing_ = false;
    // A write that completed just before a stop must not re-arm the timer: it would keep the
    // io_context, and so run(), alive for another quiet period.
    if (ec || finished_) return finish();
    wait_for_quiet();
    send_next();
  }

  // Re-armed after every frame, so the comment goes out only after 15 quiet seconds.
  void wait_for_quiet() {
    keep_alive_.expires_after(kKeepAlive);
    keep_alive_.async_wait(guarded(&EventStream::on_quiet));
  }

  void on_quiet(beast::error_code ec) {
    if (ec || writing_ || finished_) return;
    send(std::string(kKeepAliveComment));
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    unsubscribe();
    keep_alive_.cancel();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
    context_.connections.remove(this);
  }

  BridgeContext& context_;
  StreamSlot slot_;
  net::any_io_executor executor_;  // the connection's strand
  beast::tcp_stream stream_;
  net::steady_timer keep_alive_;
  http::response<http::empty_body> head_;
  http::response_serializer<http::empty_body> head_writer_;
  std::shared_ptr<FrameQueue> queue_ = std::make_shared<FrameQueue>();
  std::optional<std::uint64_t> subscription_;
  std::string sending_;
  std::array<char, 256> discard_;
  bool writing_ = false;
  bool finished_ = false;
};

void EventStream::start() {
  net::dispatch(executor_, guarded(&EventStream::open));
}

void EventStream::close() {
  net::post(executor_, guarded(&EventStream::finish));
}

}  // namespace

std::optional<StreamSlot> StreamSlot::take(BridgeContext& context) {
  if (++context.open_streams > kMaxEventStreams) {
    --context.open_streams;
    return std::nullopt;
  }
  return StreamSlot(context.open_streams);
}

void open_event_stream(tcp::socket socket, unsigned http_version, StreamSlot slot,
                       BridgeContext& context) {
  auto stream =
      std::make_shared<EventStream>(std::move(socket), http_version, std::move(slot), context);
  if (!context.connections.add(stream)) return;
  stream->start();
}

}  // namespace hx::shell::bridge_io
