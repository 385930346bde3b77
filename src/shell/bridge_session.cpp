// One HTTP/1.1 connection of the loopback bridge: reads requests one after another, checks
// them, and answers commands, pages and the event stream's opening. A command's reply comes
// back through the IoGate onto the connection's strand; no thread waits for it.

#include <algorithm>
#include <chrono>
#include <limits>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "shell/asset_server.h"
#include "shell/bridge_checks.h"
#include "shell/bridge_io.h"
#include "shell/bridge_shell.h"

namespace hx::shell::bridge_io {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// How long a kept-alive connection may wait for its next request.
constexpr auto kIdleTimeout = std::chrono::seconds(30);
// How long a request may take to arrive once it has begun, headers and body: a client that
// trickles its request must not hold a connection for long.
constexpr auto kRequestTimeout = std::chrono::seconds(5);
constexpr std::size_t kFirstReadBytes = 4096;
constexpr std::uint32_t kMaxHeaderBytes = 64 * 1024;
// Bodies are read whole before any check runs, so their size is capped up front.
constexpr std::uint64_t kMaxBodyBytes = 8u << 20;
constexpr std::size_t kDrainChunkBytes = 64 * 1024;
constexpr std::size_t kBodyReadBytes = 64 * 1024;
constexpr char kTokenHeader[] = "X-Halvorix-Token";
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

using Response = http::response<http::string_body>;

Response text_response(http::status status, std::string body, std::string_view type) {
  Response response{status, 11};
  response.set(http::field::content_type, beast::string_view(type.data(), type.size()));
  response.body() = std::move(body);
  return response;
}

Response json_response(http::status status, std::string json) {
  return text_response(status, std::move(json), "application/json");
}

Response empty_response(http::status status) {
  return Response{status, 11};
}

Response forbidden() {
  return json_response(http::status::forbidden, "\"Forbidden\"");
}

// Commands are only ever posted.
Response method_not_allowed() {
  Response response =
      json_response(http::status::method_not_allowed, "\"Commands are sent with POST\"");
  response.set(http::field::allow, "POST");
  return response;
}

Response too_large() {
  return json_response(http::status::payload_too_large, "\"Request body larger than 8 MiB\"");
}

template <class Fields>
std::optional<std::string_view> optional_field(const Fields& fields, http::field name) {
  auto found = fields.find(name);
  if (found == fields.end()) return std::nullopt;
  return view(found->value());
}

// Errors that mean the client went away or timed out, rather than sent a malformed request.
bool connection_ended(beast::error_code ec) {
  bool from_parser = ec.category() == http::make_error_code(http::error::bad_method).category();
  return !from_parser || ec == http::error::end_of_stream || ec == http::error::partial_message ||
         ec == http::error::short_read;
}

class HttpSession : public Connection, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, BridgeContext& context)
      : context_(context), executor_(socket.get_executor()), stream_(std::move(socket)) {}

  void start();
  void close() override;

 private:
  // Every step that runs on the strand goes through here: an exception ends this connection
  // and nothing else.
  template <class... Args>
  auto guarded(void (HttpSession::*step)(Args...)) {
    return [self = shared_from_this(), step](Args... args) {
      try {
        ((*self).*step)(std::move(args)...);
      } catch (...) {
        self->finish();
      }
    };
  }

  void read_request() {
    if (finished_) return;
    header_parser_.emplace();
    header_parser_->header_limit(kMaxHeaderBytes);
    // The length is checked after the origin, so that a foreign page hears only "Forbidden".
    // (Beast 1.74 refuses every body when the limit is boost::none, hence the largest one.)
    header_parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    if (buffer_.size() > 0) return read_header();  // the next request is already here
    stream_.expires_after(kIdleTimeout);
    stream_.async_read_some(buffer_.prepare(kFirstReadBytes),
                            guarded(&HttpSession::on_request_begun));
  }

  void on_request_begun(beast::error_code ec, std::size_t got) {
    if (ec) return finish();
    buffer_.commit(got);
    read_header();
  }

  void read_header() {
    stream_.expires_after(kRequestTimeout);
    http::async_read_header(stream_, buffer_, *header_parser_, guarded(&HttpSession::on_header));
  }

  void on_header(beast::error_code ec, std::size_t) {
    if (ec) return refuse_unreadable(ec);
    const auto& head = header_parser_->get();
    version_ = head.version();
    keep_alive_ = head.keep_alive();
    head_only_ = head.method() == http::verb::head;
    bool expects_continue = beast::iequals(head[http::field::expect], "100-continue");
    if (!trusted_origin(context_.port, view(head[http::field::host]),
                        optional_field(head, http::field::origin)))
      return refuse_before_body(forbidden(), expects_continue);
    auto length = header_parser_->content_length();
    if (length && *length > kMaxBodyBytes) return refuse_before_body(too_large(), expects_continue);
    body_parser_.emplace(std::move(*header_parser_));
    body_parser_->body_limit(kMaxBodyBytes);
    if (body_parser_->is_done()) return route();
    if (expects_continue) return send_continue();
    read_body();
  }

  // Asked to wait, the client sends its body only after this interim answer.
  void send_continue() {
    net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                     guarded(&HttpSession::on_continue_sent));
  }

  void on_continue_sent(beast::error_code ec, std::size_t) {
    if (ec) return finish();
    read_body();
  }

  void read_body() {
    // Beast reads as much as the buffer has room for; without room a large body arrives in
    // 512-byte pieces.
    buffer_.reserve(kBodyReadBytes);
    http::async_read(stream_, buffer_, *body_parser_, guarded(&HttpSession::on_body));
  }

  void on_body(beast::error_code ec, std::size_t) {
    if (ec) return refuse_unreadable(ec);
    route();
  }

  void refuse_unreadable(beast::error_code ec) {
    if (connection_ended(ec)) return finish();
    keep_alive_ = false;
    respond(ec == http::error::body_limit ? too_large()
                                          : empty_response(http::status::bad_request));
  }

  // Answers without reading the body. A body of known length is read and dropped first, so a
  // client still sending can finish and read the answer on a connection that stays usable. A
  // client waiting for "100 Continue" has sent nothing; any other body ends the connection.
  void refuse_before_body(Response refusal, bool expects_continue) {
    auto length = header_parser_->content_length();
    if (expects_continue || !length) {
      if (expects_continue || header_parser_->chunked()) keep_alive_ = false;
      return respond(std::move(refusal));
    }
    refusal_ = std::move(refusal);
    drain_remaining_ = *length;
    drain_body();
  }

  void drain_body() {
    auto buffered = std::min<std::uint64_t>(buffer_.size(), drain_remaining_);
    buffer_.consume(static_cast<std::size_t>(buffered));
    drain_remaining_ -= buffered;
    if (drain_remaining_ == 0) return respond(std::exchange(refusal_, Response{}));
    stream_.async_read_some(buffer_.prepare(kDrainChunkBytes), guarded(&HttpSession::on_drained));
  }

  void on_drained(beast::error_code ec, std::size_t got) {
    if (ec) return finish();
    buffer_.commit(got);
    drain_body();
  }

  // The exception boundary of a request: whatever escapes answers 500.
  void route() {
    try {
      const auto& request = body_parser_->get();
      std::string path = target_path(view(request.target()));
      bool reads = request.method() == http::verb::get || head_only_;
      if (path.starts_with("/ipc/")) {
        if (request.method() == http::verb::post) return command(path.substr(5));
        return respond(method_not_allowed());
      }
      if (path.starts_with("/shell/")) {
        if (request.method() == http::verb::post) return shell_facility(path.substr(7));
        return respond(method_not_allowed());
      }
      if (reads && path == "/events" && !head_only_) return event_stream();
      if (reads) return asset();
      respond(empty_response(http::status::not_found));
    } catch (...) {
      keep_alive_ = false;
      respond(empty_response(http::status::internal_server_error));
    }
  }

  void command(std::string name) {
    auto args = authorised_arguments();
    if (!args) return;
    dispatch_command(context_.dispatcher, {std::move(name), std::move(*args), reply_channel()});
  }

  // A save grant or a file write: quick, so answered here rather than by a command task.
  void shell_facility(const std::string& facility) {
    auto args = authorised_arguments();
    if (!args) return;
    auto ran = run_bridge_shell(context_.save_grants, facility, *args);
    if (!ran)
      return respond(
          json_response(http::status::unprocessable_entity, ipc::to_compact(ran.error())));
    respond(json_response(http::status::ok, ipc::to_compact(*ran)));
  }

  // The JSON arguments of a request that carries the token, or nullopt once refused. Commands
  // and shell requests take the token from their header only: a cookie would travel with
  // requests that other local sites make, and the query would end up in logs.
  std::optional<ipc::Json> authorised_arguments() {
    const auto& request = body_parser_->get();
    if (!same_secret(view(request[kTokenHeader]), context_.token)) {
      respond(forbidden());
      return std::nullopt;
    }
    if (request.body().empty()) return ipc::Json::object();
    auto parsed = ipc::parse_strict(request.body());
    if (!parsed) {
      respond(json_response(http::status::bad_request,
                            ipc::to_compact("invalid JSON body: " + parsed.error())));
      return std::nullopt;
    }
    return std::move(*parsed);
  }

  // Called once, from whichever thread finishes the command, possibly after the client left
  // or the bridge stopped: it holds nothing that keeps the connection or io_context alive.
  std::function<void(ipc::Reply)> reply_channel() {
    return [gate = context_.gate, weak = weak_from_this()](ipc::Reply reply) {
      try {
        gate->post([weak, reply = std::move(reply)]() mutable {
          if (auto self = weak.lock()) self->deliver(std::move(reply));
        });
      } catch (...) {
        // Without memory to pass the reply on there is nobody to tell; stop ends the wait.
      }
    };
  }

  // On an io thread, not yet on the connection's strand.
  void deliver(ipc::Reply reply) {
    net::dispatch(executor_, [answer = guarded(&HttpSession::answer),
                              reply = std::move(reply)]() mutable { answer(std::move(reply)); });
  }

  void answer(ipc::Reply reply) {
    bool success = reply.outcome == ipc::Outcome::Success;
    respond(json_response(success ? http::status::ok : http::status::unprocessable_entity,
                          ipc::to_compact(reply.value)));
  }

  void event_stream() {
    const auto& request = body_parser_->get();
    std::string given = stream_token(view(request[kTokenHeader]), view(request.target()),
                                     view(request[http::field::cookie]));
    if (!same_secret(given, context_.token)) return respond(forbidden());
    auto slot = StreamSlot::take(context_);
    if (!slot)
      return respond(
          json_response(http::status::service_unavailable, "\"Too many event streams\""));
    tcp::socket socket = stream_.release_socket();
    handed_over_ = true;
    finish();
    open_event_stream(std::move(socket), version_, std::move(*slot), context_);
  }

  void asset() {
    const auto& request = body_parser_->get();
    auto served = serve_asset(context_.assets, view(request.target()), standard_error_warnings(),
                              accepts_brotli(view(request[http::field::accept_encoding])));
    if (!served)
      return respond(text_response(http::status::not_found, served.error(), "text/plain"));
    Response response = text_response(http::status::ok, std::move(served->body), served->mime);
    if (served->content_encoding)
      response.set(http::field::content_encoding, *served->content_encoding);
    response.set(http::field::vary, "Accept-Encoding");
    response.set(http::field::cache_control, served->cache_control);
    if (served->content_security_policy)
      response.set("Content-Security-Policy", *served->content_security_policy);
    response.set("X-Content-Type-Options", "nosniff");
    respond(std::move(response));
  }

  void respond(Response response) {
    if (finished_) return;
    response.version(version_);
    response.keep_alive(keep_alive_);
    response.prepare_payload();
    if (head_only_) response.body().clear();  // Content-Length still tells the size
    response_ = std::move(response);
    stream_.expires_after(kSendTimeout);
    http::async_write(stream_, *response_, guarded(&HttpSession::on_sent));
  }

  void on_sent(beast::error_code ec, std::size_t) {
    response_.reset();
    if (ec || !keep_alive_) return finish();
    read_request();
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    if (!handed_over_) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      stream_.close();
    }
    context_.connections.remove(this);
  }

  BridgeContext& context_;
  net::any_io_executor executor_;  // the connection's strand
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> header_parser_;
  std::optional<http::request_parser<http::string_body>> body_parser_;
  std::optional<Response> response_;
  Response refusal_;  // sent once the body it refuses is drained
  std::uint64_t drain_remaining_ = 0;
  unsigned version_ = 11;
  bool keep_alive_ = false;
  bool head_only_ = false;
  bool handed_over_ = false;
  bool finished_ = false;
};

void HttpSession::start() {
  net::dispatch(executor_, guarded(&HttpSession::read_request));
}

void HttpSession::close() {
  net::post(executor_, guarded(&HttpSession::finish));
}

}  // namespace

void serve_connection(tcp::socket socket, BridgeContext& context) {
  beast::error_code ignored;
  // Replies are small and written whole; waiting to fill a segment only adds latency.
  socket.set_option(tcp::no_delay(true), ignored);
  auto session = std::make_shared<HttpSession>(std::move(socket), context);
  if (!context.connections.add(session)) return;
  session->start();
}

}  // namespace hx::shell::bridge_io
