#pragma once
// The one HTTP client of the management-server client: a request in, a status and body (or a
// failure) out. The process-wide client is built on first use and can be replaced by tests.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace hx::management {

// Reply bodies are read up to this size.
inline constexpr std::size_t kMaxReplyBytes = 1 << 20;

enum class HttpMethod { Get, Post };
// Which time-out a request runs under (connection, sending and the whole reply).
enum class Deadline { Health, Exchange };

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::string json_body;  // POST only: sent with "Content-Type: application/json"
  Deadline deadline = Deadline::Exchange;
};

struct HttpReply {
  int status = 0;
  std::string body;                         // at most kMaxReplyBytes
  std::optional<std::string> body_failure;  // why the body could not be read whole
};

enum class HttpFailureKind {
  ClientUnavailable,  // the client could not be made ready
  Refused,            // a URL or scheme the client does not send to
  Connect,            // no connection (host unknown, refused, unreachable)
  Tls,                // the server's certificate or the TLS handshake failed
  TimedOut,           // no reply within the time-out
  Transfer,           // anything else before a status arrived
};

struct HttpFailure {
  HttpFailureKind kind = HttpFailureKind::Transfer;
  std::string description;  // the client's words, shown after the caller's prefix
};

class MspHttpClient {
 public:
  virtual ~MspHttpClient() = default;
  // Follows no redirect: a 3xx is a reply like any other.
  [[nodiscard]] virtual std::expected<HttpReply, HttpFailure> send(const HttpRequest& request) = 0;
};

// What the client is built with.
struct HttpClientOptions {
  std::chrono::milliseconds health_timeout = std::chrono::seconds(10);
  std::chrono::milliseconds exchange_timeout = std::chrono::seconds(30);
  // Certificates to trust in place of the system's (tests with a certificate of their own).
  std::optional<std::filesystem::path> trusted_certificates;
};

// The client over the platform's HTTP client: http and https only, certificate and host-name
// checks always on, no redirects, no proxy for a server on this computer, no User-Agent.
std::shared_ptr<MspHttpClient> make_http_client(HttpClientOptions options = {});

// The process-wide client; nullptr puts a client with the default options back.
MspHttpClient& msp_http_client();
void set_msp_http_client(std::shared_ptr<MspHttpClient> replacement);

}  // namespace hx::management
