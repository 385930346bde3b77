/*
 * Turns the management client's requests into the platform HTTP client's form and its results
 * back, and holds the process-wide client. A request is opened on the client whose time-out fits
 * its deadline, then its body is read up to the limit. A failure before that point comes back as
 * an HttpFailure; after it, trouble with the body is only noted in the reply. The shared client
 * sits in a replaceable slot that is made on first use.
 */
#include "modules/management/msp_http.h"

#include <fmt/format.h>

#include "platform/http_client.h"
#include "platform/replaceable.h"

namespace hx::management {
namespace {

// Transfer leaves the switch for the last return, which also catches a value outside the list.
// Having no default label lets a compiler warn when a new failure has no case.
HttpFailureKind kind_of(platform::HttpFailure failure) {
  switch (failure) {
    case platform::HttpFailure::Setup:
      return HttpFailureKind::ClientUnavailable;
    case platform::HttpFailure::Refused:
      return HttpFailureKind::Refused;
    case platform::HttpFailure::Connect:
    case platform::HttpFailure::Resolve:
      return HttpFailureKind::Connect;
    case platform::HttpFailure::Tls:
      return HttpFailureKind::Tls;
    case platform::HttpFailure::Timeout:
      return HttpFailureKind::TimedOut;
    case platform::HttpFailure::Transfer:
      break;
  }
  return HttpFailureKind::Transfer;
}

platform::HttpRequest platform_request(const HttpRequest& request) {
  if (request.method == HttpMethod::Get) return {"GET", request.url, {}, {}};
  return {"POST", request.url, {{"Content-Type", "application/json"}}, request.json_body};
}

// The platform's client, one per time-out. The management server is sent no User-Agent.
class PlatformHttpClient final : public MspHttpClient {
 public:
  explicit PlatformHttpClient(const HttpClientOptions& options)
      : health_(client_for(options.health_timeout, options)),
        exchange_(client_for(options.exchange_timeout, options)) {}

  std::expected<HttpReply, HttpFailure> send(const HttpRequest& request) override {
    const platform::HttpClient& client = request.deadline == Deadline::Health ? health_ : exchange_;
    auto exchange = client.open(platform_request(request));
    if (!exchange)
      return std::unexpected(
          HttpFailure{kind_of(exchange.error().failure), std::move(exchange.error().description)});
    // A status is known from here on, so a body that cannot be read whole no longer fails the
    // call: the caller still gets the status, with the reason in body_failure.
    auto body = exchange->read_up_to(kMaxReplyBytes);
    HttpReply reply{exchange->status(), std::move(body.bytes), std::nullopt};
    // The limit comes first, so it is the reason given when a read reports both.
    if (body.over_limit)
      reply.body_failure = fmt::format("the reply is larger than {} bytes", kMaxReplyBytes);
    else if (body.failure)
      reply.body_failure = std::move(body.failure->description);
    return reply;
  }

 private:
  static platform::HttpClient client_for(std::chrono::milliseconds timeout,
                                         const HttpClientOptions& options) {
    std::optional<std::string> trusted;
    if (options.trusted_certificates) trusted = options.trusted_certificates->string();
    return platform::HttpClient(platform::HttpClientOptions{timeout, std::move(trusted), false});
  }

  platform::HttpClient health_;
  platform::HttpClient exchange_;
};

// Never destroyed: a heartbeat may still be under way while the process exits.
platform::Replaceable<MspHttpClient>& installed() {
  // A function-local static is initialised once even when several threads get here together.
  static auto* slot = new platform::Replaceable<MspHttpClient>(make_http_client());
  return *slot;
}

}  // namespace

std::shared_ptr<MspHttpClient> make_http_client(HttpClientOptions options) {
  return std::make_shared<PlatformHttpClient>(options);
}

MspHttpClient& msp_http_client() {
  return installed().get();
}

void set_msp_http_client(std::shared_ptr<MspHttpClient> replacement) {
  installed().set(std::move(replacement));
}

}  // namespace hx::management
