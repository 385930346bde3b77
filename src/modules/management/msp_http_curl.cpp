// The management client's HTTP on libcurl. Everything that knows libcurl is in this file, so the
// client can move onto another HTTP library by replacing it.

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "modules/management/msp_http.h"
#include "modules/management/msp_url.h"

namespace hx::management {
namespace {

// Serves both for a handle that could not be made and for an option libcurl refused, so callers
// see the two as one failure.
constexpr std::string_view kCannotCreate = "Failed to create HTTP client";

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
// Frees the whole chain from its head, so only the head may be owned.
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What arrives of the body, up to the limit; more ends the transfer.
struct ReceivedBody {
  std::string bytes;
  // Set by receive so that send can name the limit; libcurl itself reports just a write error.
  bool too_large = false;
};

// libcurl calls this for each piece of the body, and a result other than the piece's length ends
// the transfer. A piece that would pass the limit is dropped whole: with 1,048,000 bytes held,
// 1,000 more would make 1,049,000, over 1,048,576, so the body stays at 1,048,000. A body of
// exactly 1,048,576 bytes is accepted.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* target) {
  auto& body = *static_cast<ReceivedBody*>(target);
  const std::size_t length = size * count;
  if (body.bytes.size() + length > kMaxReplyBytes) {
    body.too_large = true;
    return 0;
  }
  body.bytes.append(data, length);
  return length;
}

HttpFailureKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailureKind::TimedOut;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpFailureKind::Connect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
      return HttpFailureKind::Tls;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpFailureKind::Refused;
    default:
      return HttpFailureKind::Transfer;
  }
}

// The buffer starts out zeroed, so an empty one means libcurl left no detail and its general text
// for the code is used.
std::string describe(CURLcode code, const char* error_buffer) {
  return *error_buffer ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
}

// Holds just the options, which send only reads. Each send makes its own handle, so calls share no
// transfer state and no connection is kept for the next one.
class CurlHttpClient final : public MspHttpClient {
 public:
  explicit CurlHttpClient(HttpClientOptions options) : options_(std::move(options)) {}

  std::expected<HttpReply, HttpFailure> send(const HttpRequest& request) override {
    static std::once_flag initialised;
    static CURLcode global = CURLE_OK;
    // Runs once for the process, while other threads that arrive wait for it. The result is kept
    // and not tried again: after a failure, every later send returns ClientUnavailable.
    std::call_once(initialised, [] { global = curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, EasyCleanup> handle(global == CURLE_OK ? curl_easy_init() : nullptr);
    if (!handle)
      return std::unexpected(
          HttpFailure{HttpFailureKind::ClientUnavailable, std::string(kCannotCreate)});
    char error_buffer[CURL_ERROR_SIZE] = {};
    // prepare hands libcurl pointers to the buffer, the body and the header list, which are used
    // during curl_easy_perform; they must therefore live here and not in prepare.
    ReceivedBody body;
    std::unique_ptr<curl_slist, ListCleanup> headers;
    if (!prepare(handle.get(), request, error_buffer, body, headers))
      return std::unexpected(
          HttpFailure{HttpFailureKind::ClientUnavailable, std::string(kCannotCreate)});
    const CURLcode performed = curl_easy_perform(handle.get());
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    // The status, not the result code, decides whether there is a reply: a transfer can fail after
    // the status arrived, for instance by a time-out halfway through the body. Should there be
    // neither status nor error, CURLE_RECV_ERROR stands in so that the failure has a text.
    if (status == 0) {
      const CURLcode code = performed == CURLE_OK ? CURLE_RECV_ERROR : performed;
      return std::unexpected(HttpFailure{kind_of(code), describe(code, error_buffer)});
    }
    HttpReply reply{static_cast<int>(status), std::move(body.bytes), std::nullopt};
    // Tested before the result code, because refusing a piece also makes curl_easy_perform fail,
    // with a less telling text.
    if (body.too_large)
      reply.body_failure = "the reply is larger than " + std::to_string(kMaxReplyBytes) + " bytes";
    else if (performed != CURLE_OK)
      reply.body_failure = describe(performed, error_buffer);
    return reply;
  }

 private:
  // Every option set, or false.
  bool prepare(CURL* handle, const HttpRequest& request, char* error_buffer, ReceivedBody& body,
               std::unique_ptr<curl_slist, ListCleanup>& headers) const {
    const auto timeout =
        request.deadline == Deadline::Health ? options_.health_timeout : options_.exchange_timeout;
    bool ok = true;
    // After the first refused option the remaining calls are skipped and ok stays false.
    // curl_easy_setopt is variadic and converts nothing, so each value must already have the type
    // its option expects, hence 0L and the casts.
    auto set = [&](CURLoption option, auto value) {
      ok = ok && curl_easy_setopt(handle, option, value) == CURLE_OK;
    };
    set(CURLOPT_ERRORBUFFER, error_buffer);
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    set(CURLOPT_WRITEFUNCTION, &receive);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&body));
    // A proxy would see the key of a plain-http server on this computer.
    if (names_loopback_host(request.url)) set(CURLOPT_PROXY, "");
    if (options_.trusted_certificates) set(CURLOPT_CAINFO, options_.trusted_certificates->c_str());
    if (request.method == HttpMethod::Get) {
      set(CURLOPT_HTTPGET, 1L);
      return ok;
    }
    // "Expect:" keeps libcurl from adding its own header to larger bodies.
    for (const char* header : {"Content-Type: application/json", "Expect:"}) {
      // On failure the old list is untouched and headers still owns it. On success the result is
      // the head, the same pointer as before once the list has an entry, so ownership is released
      // before the reset; otherwise the reset would free the list just extended.
      curl_slist* grown = curl_slist_append(headers.get(), header);
      if (!grown) return false;
      (void)headers.release();
      headers.reset(grown);
    }
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body.size()));
    set(CURLOPT_POSTFIELDS, request.json_body.c_str());
    // libcurl does not copy the data given by CURLOPT_POSTFIELDS; the request outlives the
    // transfer because send holds it throughout.
    return ok;
  }

  HttpClientOptions options_;
};

}  // namespace

std::shared_ptr<MspHttpClient> make_http_client(HttpClientOptions options) {
  return std::make_shared<CurlHttpClient>(std::move(options));
}

}  // namespace hx::management
