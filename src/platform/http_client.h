#pragma once
// The program's HTTP client for outside services (language models, public-IP lookups, the
// management server). Every request is bounded by one total time-out, goes only to http or https
// addresses, follows no redirect (a 3xx is a status like any other) and verifies the peer's
// certificate and host name against the system's trust store, with no way to switch that off.
//
// A request is opened first, which answers once the status and headers have arrived, so a caller
// can tell "nothing listens there" and other sending failures from a status outside 200-299
// (whose body it may still read) and from a failure while the body streams. The body is then
// handed over piece by piece as it arrives, or read whole.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hx::platform {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;  // sent unchanged when not empty or when the method is not GET
};

enum class HttpFailure {
  Refused,   // not sent: the address is not http(s), or a method or header is unfit to send
  Connect,   // no connection could be made: nothing listens at that address
  Resolve,   // the host name did not resolve
  Timeout,   // the total time-out ran out (a time-out of 0 s runs out before anything is sent)
  Tls,       // the TLS handshake failed, or the certificate or host name did not verify
  Transfer,  // anything else while sending or receiving, a body cut short included
  Setup,     // the client could not be made ready
};

struct HttpError {
  HttpFailure failure = HttpFailure::Transfer;
  std::string description;  // the client's own words, for the user
};

// The largest body that read_body takes whole unless the caller names another limit.
inline constexpr std::size_t kMaxHttpBody = 32 * 1024 * 1024;

// One request under way. Dropping it abandons the transfer and closes its connection.
class HttpExchange {
 public:
  struct State;
  explicit HttpExchange(std::unique_ptr<State> state);
  HttpExchange(HttpExchange&&) noexcept;
  HttpExchange& operator=(HttpExchange&&) noexcept;
  ~HttpExchange();

  int status() const;
  // The response's headers as received (names as the server wrote them).
  const std::vector<HttpHeader>& headers() const;
  // The next piece of the body as soon as any of it has arrived; nothing once the body has ended.
  // A failure (time-out, connection cut short) is answered once the pieces before it are taken.
  std::expected<std::optional<std::string>, HttpError> next_chunk();
  // The rest of the body as one text; longer than `limit` bytes is a Transfer failure.
  std::expected<std::string, HttpError> read_body(std::size_t limit = kMaxHttpBody);

 private:
  std::unique_ptr<State> state_;
};

struct HttpResponse {
  int status = 0;
  std::vector<HttpHeader> headers;
  std::string body;
};

class HttpClient {
 public:
  // `timeout_secs` bounds each whole exchange, from connecting to the body's last byte.
  explicit HttpClient(std::uint64_t timeout_secs) : timeout_secs_(timeout_secs) {}

  std::uint64_t timeout_secs() const { return timeout_secs_; }

  // Sends the request and waits for the status and headers.
  std::expected<HttpExchange, HttpError> open(const HttpRequest& request) const;
  // Sends the request and reads the whole body (up to kMaxHttpBody).
  std::expected<HttpResponse, HttpError> send(const HttpRequest& request) const;

 private:
  std::uint64_t timeout_secs_;
};

// The standard reason phrase of a status code ("Not Found"), or "<unknown status code>".
std::string_view reason_phrase(int status);
// The code and its phrase: "404 Not Found", "599 <unknown status code>".
std::string status_text(int status);
bool is_success_status(int status);

// The parts of an http or https address that the rules below look at.
struct UrlParts {
  std::string scheme;  // lower case: "http" or "https"
  std::string host;    // as the client connects to it; an IPv6 address in brackets
};
// The address read the way the client reads it; nothing when it is no http or https address.
std::optional<UrlParts> parse_http_url(std::string_view url);

// A host on this machine's loopback: "localhost", 127.0.0.0/8 or [::1].
bool is_loopback_host(std::string_view host);
// Whether a secret (an API key) may be sent to this address: https anywhere, or plain http to a
// loopback host. Anything that is not an http or https address is refused.
bool secret_may_travel_to(std::string_view url);
// A header value fit to send: no control character other than a tab.
bool is_header_value_safe(std::string_view value);

}  // namespace hx::platform
