// The HTTP client on libcurl. Each exchange has its own easy handle inside its own multi handle,
// so the caller pulls the status and then the body piece by piece on its own thread, and the
// connection closes when the exchange is dropped.

#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "platform/ascii_text.h"
#include "platform/linux/http_url.h"

namespace hx::platform {
namespace {

constexpr int kPollMillis = 1000;
// Large answers (audio) arrive in few pieces; libcurl's default is 16 KiB.
constexpr long kReceiveBuffer = 256L * 1024;

[[nodiscard]] bool curl_ready() {
  // Thread-safe on first use; never cleaned up, since exchanges may still run while the process
  // exits.
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  return result == CURLE_OK;
}

HttpError error(HttpFailure failure, std::string description) {
  return HttpError{failure, std::move(description)};
}

HttpFailure failure_of(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      return HttpFailure::Connect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpFailure::Resolve;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return HttpFailure::Tls;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpFailure::Refused;
    default:
      return HttpFailure::Transfer;
  }
}

// RFC 9110 token characters: what a method and a header name may hold.
bool is_token(std::string_view text) {
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kMarks.find(c) != std::string_view::npos;
  });
}

// A header's name or value: blanks before it dropped, and blanks and the line end after it.
std::string_view header_text(std::string_view text) {
  return trim_ascii(text.substr(0, text.find_last_not_of(" \t\r\n") + 1), " \t");
}

// libcurl reads 0 as "no limit", so a limit is at least the smallest it counts.
HttpError body_too_large(std::size_t limit) {
  return error(HttpFailure::Transfer,
               fmt::format("The response body is larger than {} bytes", limit));
}

long limit_count(std::chrono::milliseconds::rep count) {
  return static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(count, 1, LONG_MAX));
}

void set_limits(CURL* easy, const HttpClientOptions& options) {
  if (options.timeout)
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limit_count(options.timeout->count()));
  if (options.connect_timeout)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     limit_count(options.connect_timeout->count()));
  if (options.idle_timeout) {
    // Less than one byte a second over that long: nothing is moving.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limit_count(options.idle_timeout->count()));
  }
}

}  // namespace

std::chrono::milliseconds http_timeout_of_seconds(std::uint64_t seconds) {
  constexpr auto kLongest = static_cast<std::uint64_t>(LONG_MAX / 1000);
  return std::chrono::seconds(static_cast<std::int64_t>(std::min(seconds, kLongest)));
}

struct HttpExchange::State {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  CURLU* url = nullptr;
  curl_slist* header_list = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::string pending;
  std::vector<HttpHeader> headers;
  int status = 0;
  bool head_complete = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
  // Opening holds the body back once the head is complete, so that the reader takes all of it
  // the way it chose (piece by piece, gathered, or handed to a sink).
  bool opening = true;
  bool paused = false;
  // Where the body goes while read_each runs, and how many more bytes it may take.
  const std::function<void(std::string_view)>* sink = nullptr;
  std::size_t sink_room = 0;
  bool sink_overflowed = false;
  std::exception_ptr sink_error;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
    curl_slist_free_all(header_list);
    if (url != nullptr) free_parsed_url(url);
  }

  void note_status() {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    status = static_cast<int>(code);
  }

  HttpError failure() const {
    const std::string_view described =
        error_buffer[0] != '\0' ? std::string_view(error_buffer) : curl_easy_strerror(result);
    return error(failure_of(result), std::string(described));
  }

  // Lets a body held back by opening come on (it may be handed over at once).
  void resume() {
    if (!paused) return;
    paused = false;
    curl_easy_pause(easy, CURLPAUSE_CONT);
  }

  // Runs the transfer until `ready` holds or the transfer has ended.
  template <class Ready>
  void drive(Ready ready) {
    resume();
    while (!ready() && !finished) {
      int running = 0;
      if (const CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) {
        finished = true;
        result = CURLE_RECV_ERROR;
        fmt::format_to_n(error_buffer, CURL_ERROR_SIZE - 1, "{}", curl_multi_strerror(code));
        return;
      }
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        finished = true;
        result = message->data.result;
      }
      if (ready() || finished) return;
      curl_multi_poll(multi, nullptr, 0, kPollMillis, nullptr);
    }
  }
};

namespace {

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<HttpExchange::State*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new block of headers: an informational one (1xx) came before the final one.
    state.headers.clear();
  } else if (header_text(line).empty()) {
    state.note_status();
    if (state.status >= 200) state.head_complete = true;
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    state.headers.push_back({std::string(header_text(line.substr(0, colon))),
                             std::string(header_text(line.substr(colon + 1)))});
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<HttpExchange::State*>(user);
  if (!state.head_complete) {
    state.note_status();
    state.head_complete = true;
  }
  if (state.opening) {
    state.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  const std::size_t length = size * count;
  if (state.sink == nullptr) {
    state.pending.append(data, length);
    return length;
  }
  if (length > state.sink_room) {
    state.sink_overflowed = true;
    return 0;
  }
  state.sink_room -= length;
  try {
    (*state.sink)(std::string_view(data, length));
  } catch (...) {
    state.sink_error = std::current_exception();
    return 0;
  }
  return length;
}

[[nodiscard]] std::expected<void, HttpError> add_headers(HttpExchange::State& state,
                                                         const std::vector<HttpHeader>& headers) {
  for (const auto& header : headers) {
    if (!is_token(header.name))
      return std::unexpected(
          error(HttpFailure::Refused, "Refused to send the request: a header name is not a token"));
    if (!is_header_value_safe(header.value))
      return std::unexpected(
          error(HttpFailure::Refused, fmt::format("Refused to send the request: the value of "
                                                  "header {} holds a control character",
                                                  header.name)));
    // "Name:" alone would make libcurl drop the header; "Name;" sends it empty.
    const std::string line =
        header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    curl_slist* grown = curl_slist_append(state.header_list, line.c_str());
    if (grown == nullptr)
      return std::unexpected(error(HttpFailure::Setup, "Failed to create HTTP client"));
    state.header_list = grown;
  }
  // No "Expect: 100-continue" pause before a larger body.
  curl_slist* grown = curl_slist_append(state.header_list, "Expect:");
  if (grown == nullptr)
    return std::unexpected(error(HttpFailure::Setup, "Failed to create HTTP client"));
  state.header_list = grown;
  return {};
}

void set_method_and_body(CURL* easy, const HttpRequest& request) {
  if (request.method == "GET" && request.body.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    return;
  }
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  if (request.method != "POST")
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
}

void set_safety_options(CURL* easy, bool loopback) {
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // A request to this machine never takes a detour through a proxy, which would see it in the
  // clear; others use the proxy the environment names, as the system's tools do.
  if (loopback) curl_easy_setopt(easy, CURLOPT_PROXY, "");
}

}  // namespace

HttpExchange::HttpExchange(std::unique_ptr<State> state) : state_(std::move(state)) {}
HttpExchange::HttpExchange(HttpExchange&&) noexcept = default;
HttpExchange& HttpExchange::operator=(HttpExchange&&) noexcept = default;
HttpExchange::~HttpExchange() = default;

int HttpExchange::status() const {
  return state_->status;
}

const std::vector<HttpHeader>& HttpExchange::headers() const {
  return state_->headers;
}

std::expected<std::optional<std::string>, HttpError> HttpExchange::next_chunk() {
  State& state = *state_;
  state.drive([&] { return !state.pending.empty(); });
  if (!state.pending.empty()) return std::optional<std::string>(std::exchange(state.pending, {}));
  if (state.result != CURLE_OK) return std::unexpected(state.failure());
  return std::optional<std::string>();
}

HttpExchange::BodyPrefix HttpExchange::read_up_to(std::size_t limit) {
  State& state = *state_;
  // Everything that arrives is gathered in one text, not handed over piece by piece: a body of
  // megabytes (audio) then costs no more than the transfer itself.
  if (auto announced = announced_length())
    state.pending.reserve(std::min<std::uint64_t>(*announced, limit + 1));
  state.drive([&] { return state.pending.size() > limit; });
  BodyPrefix read;
  read.bytes = std::exchange(state.pending, {});
  if (read.bytes.size() > limit) {
    read.bytes.resize(limit);
    read.over_limit = true;
  } else if (state.result != CURLE_OK) {
    read.failure = state.failure();
  }
  return read;
}

std::optional<std::uint64_t> HttpExchange::announced_length() const {
  curl_off_t announced = -1;
  if (curl_easy_getinfo(state_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK ||
      announced < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(announced);
}

std::expected<void, HttpError> HttpExchange::read_each(
    const std::function<void(std::string_view)>& take, std::size_t limit) {
  State& state = *state_;
  // Pieces an earlier read left over go first; the rest goes straight from the transfer.
  const std::string left = std::exchange(state.pending, {});
  if (left.size() > limit) return std::unexpected(body_too_large(limit));
  if (!left.empty()) take(left);
  state.sink = &take;
  state.sink_room = limit - left.size();
  state.drive([] { return false; });
  state.sink = nullptr;
  if (state.sink_error) std::rethrow_exception(std::exchange(state.sink_error, nullptr));
  if (state.sink_overflowed) return std::unexpected(body_too_large(limit));
  if (state.result != CURLE_OK) return std::unexpected(state.failure());
  return {};
}

std::expected<std::string, HttpError> HttpExchange::read_body(std::size_t limit) {
  BodyPrefix read = read_up_to(limit);
  if (read.failure) return std::unexpected(std::move(*read.failure));
  if (read.over_limit) return std::unexpected(body_too_large(limit));
  return std::move(read.bytes);
}

std::expected<HttpExchange, HttpError> HttpClient::open(const HttpRequest& request) const {
  if (!curl_ready())
    return std::unexpected(error(HttpFailure::Setup, "Failed to create HTTP client"));
  if (!is_token(request.method))
    return std::unexpected(
        error(HttpFailure::Refused, "Refused to send the request: the method is not a token"));
  auto parsed = parse_url_for_curl(request.url);
  if (!parsed)
    return std::unexpected(error(HttpFailure::Refused,
                                 "Refused to send the request: the address is not an http or "
                                 "https URL"));
  auto state = std::make_unique<HttpExchange::State>();
  state->url = parsed->handle;
  if (!options_.timeout && !options_.idle_timeout)
    return std::unexpected(
        error(HttpFailure::Setup, "Failed to create HTTP client: it has no time limit"));
  if (options_.timeout && *options_.timeout <= std::chrono::milliseconds::zero())
    return std::unexpected(error(HttpFailure::Timeout, "Request timed out: the time-out is 0 s"));
  state->easy = curl_easy_init();
  state->multi = curl_multi_init();
  if (state->easy == nullptr || state->multi == nullptr)
    return std::unexpected(error(HttpFailure::Setup, "Failed to create HTTP client"));
  if (auto added = add_headers(*state, request.headers); !added)
    return std::unexpected(added.error());

  CURL* easy = state->easy;
  curl_easy_setopt(easy, CURLOPT_CURLU, state->url);
  set_safety_options(easy, is_loopback_host(parsed->parts.host));
  set_limits(easy, options_);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state->error_buffer);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state->header_list);
  if (options_.names_itself) curl_easy_setopt(easy, CURLOPT_USERAGENT, "Halvorix Suite");
  if (options_.trusted_certificates)
    curl_easy_setopt(easy, CURLOPT_CAINFO, options_.trusted_certificates->c_str());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, state.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
  set_method_and_body(easy, request);
  if (curl_multi_add_handle(state->multi, easy) != CURLM_OK)
    return std::unexpected(error(HttpFailure::Setup, "Failed to create HTTP client"));

  HttpExchange::State& running = *state;
  running.drive([&] { return running.head_complete; });
  running.opening = false;
  if (!running.head_complete) {
    if (running.result != CURLE_OK) return std::unexpected(running.failure());
    return std::unexpected(error(HttpFailure::Transfer, "The server sent no response"));
  }
  return HttpExchange(std::move(state));
}

std::expected<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request) const {
  auto exchange = open(request);
  if (!exchange) return std::unexpected(exchange.error());
  auto body = exchange->read_body();
  if (!body) return std::unexpected(body.error());
  return HttpResponse{exchange->status(), exchange->headers(), std::move(*body)};
}

}  // namespace hx::platform
