#pragma once
// The program's one HTTP client for outside services (language models, speech, public-IP lookups,
// the management server). Every request is bounded by a total time-out, or by an idle limit where
// a long answer must be let through whole, and optionally by a connect limit; it goes only to http
// or https addresses, follows no redirect (a 3xx is a status like any other) and verifies the
// peer's certificate and host name against the system's trust store (or the certificates a client
// is given in its place), with no way to switch that off. A request to this machine never goes
// through a proxy.
//
// A request is opened first, which answers once the status and headers have arrived, so a caller
// can tell "nothing listens there" and other sending failures from a status outside 200-299
// (whose body it may still read) and from a failure while the body streams. The body is then
// handed over piece by piece as it arrives, or read whole.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
  Timeout,   // a limit ran out: the total time-out (one of 0 s runs out before anything is sent),
             // the connect limit or the idle limit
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
  [[nodiscard]] std::expected<std::optional<std::string>, HttpError> next_chunk();
  // The rest of the body as one text; longer than `limit` bytes is a Transfer failure.
  [[nodiscard]] std::expected<std::string, HttpError> read_body(std::size_t limit = kMaxHttpBody);
  // Hands `take` each piece of the rest of the body as soon as it has arrived, so that the caller
  // works on one while the next arrives; longer than `limit` bytes in all is a Transfer failure,
  // as for read_body, after the pieces within the limit.
  [[nodiscard]] std::expected<void, HttpError> read_each(
      const std::function<void(std::string_view)>& take, std::size_t limit = kMaxHttpBody);
  // The body's length as the response's headers announce it, if they do.
  std::optional<std::uint64_t> announced_length() const;

  // What arrived of the body, up to a limit.
  struct BodyPrefix {
    std::string bytes;                 // at most the limit
    bool over_limit = false;           // more followed; the rest was not read
    std::optional<HttpError> failure;  // the transfer failed before the body ended
  };
  // Reads the rest of the body until it ends, fails, or goes past `limit` bytes, and hands over
  // what arrived, its first `limit` bytes at most.
  [[nodiscard]] BodyPrefix read_up_to(std::size_t limit);

 private:
  std::unique_ptr<State> state_;
};

struct HttpResponse {
  int status = 0;
  std::vector<HttpHeader> headers;
  std::string body;
};

struct HttpClientOptions {
  // Bounds each whole exchange, from connecting to the body's last byte; none: the whole is not
  // bounded, and then the idle limit must be given.
  std::optional<std::chrono::milliseconds> timeout;
  // A PEM file of the certificates to trust in place of the system's bundle (a server with a
  // certificate of its own); none: the system's.
  std::optional<std::string> trusted_certificates;
  // Whether requests say "User-Agent: Halvorix Suite"; without it they carry no such header.
  bool names_itself = true;
  // Bounds making the connection (the TLS handshake included); none: libcurl's own 300 s.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Gives up once no byte has come or gone for this long, at any point of the exchange (waiting
  // for the status included).
  std::optional<std::chrono::seconds> idle_timeout;
};

// A time-out given in whole seconds, held to the longest the client can count.
std::chrono::milliseconds http_timeout_of_seconds(std::uint64_t seconds);

class HttpClient {
 public:
  explicit HttpClient(std::chrono::milliseconds timeout) : options_{timeout} {}
  explicit HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

  const std::optional<std::chrono::milliseconds>& timeout() const { return options_.timeout; }

  // Sends the request and waits for the status and headers.
  [[nodiscard]] std::expected<HttpExchange, HttpError> open(const HttpRequest& request) const;
  // Sends the request and reads the whole body (up to kMaxHttpBody).
  [[nodiscard]] std::expected<HttpResponse, HttpError> send(const HttpRequest& request) const;

 private:
  HttpClientOptions options_;
};

// Which names the reason phrases go by where they have changed over time.
enum class ReasonPhrases {
  Common,   // as HTTP libraries commonly write them: "413 Payload Too Large", "418 I'm a teapot"
  Rfc9110,  // as RFC 9110 and the IANA registry name them now: "413 Content Too Large", and no
            // phrase for 418, which the registry keeps unused
};

// The standard reason phrase of a status code ("Not Found"), or "<unknown status code>".
std::string_view reason_phrase(int status, ReasonPhrases names = ReasonPhrases::Common);
// The code and its phrase: "404 Not Found", "599 <unknown status code>".
std::string status_text(int status, ReasonPhrases names = ReasonPhrases::Common);
bool is_success_status(int status);

// The parts of an http or https address that the rules below look at.
struct UrlParts {
  std::string scheme;  // lower case: "http" or "https"
  std::string host;    // as the client connects to it; an IPv6 address in brackets
};
// The address read the way the client reads it; nothing when it is no http or https address.
[[nodiscard]] std::optional<UrlParts> parse_http_url(std::string_view url);

// A host on this machine's loopback: "localhost", 127.0.0.0/8 or [::1].
bool is_loopback_host(std::string_view host);
// Whether a secret (an API key) may be sent to this address: https anywhere, or plain http to a
// loopback host. Anything that is not an http or https address is refused.
bool secret_may_travel_to(std::string_view url);
// A header value fit to send: no control character other than a tab.
bool is_header_value_safe(std::string_view value);

}  // namespace hx::platform
