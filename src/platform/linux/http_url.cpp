// Addresses read with libcurl's own URL parser, so that the rules below judge exactly the host
// that the client then connects to.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/ascii_text.h"
#include "platform/http_client.h"
#include "platform/linux/http_url.h"

namespace hx::platform {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// Copies one part out of the handle. libcurl allocates the text, so owned frees it even if
// building the copy throws; an absent part becomes nullopt.
[[nodiscard]] std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, CurlTextDeleter> owned(raw);
  return std::string(raw);
}

}  // namespace

std::optional<ParsedUrl> parse_url_for_curl(std::string_view text) {
  // The parser reads up to a NUL; such an address would name something else than it shows.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  const std::string owned(text);
  // With no flags set, libcurl guesses no scheme, so a bare "example.com" is refused here rather
  // than read as http.
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  *scheme = ascii_lower(*scheme);
  if (*scheme != "http" && *scheme != "https") return std::nullopt;
  // The handle leaves its unique_ptr only on this success path; each earlier return still cleans
  // it up.
  return ParsedUrl{UrlParts{std::move(*scheme), std::move(*host)}, url.release()};
}

void free_parsed_url(CURLU* url) {
  curl_url_cleanup(url);
}

std::optional<UrlParts> parse_http_url(std::string_view url) {
  auto parsed = parse_url_for_curl(url);
  if (!parsed) return std::nullopt;
  free_parsed_url(parsed->handle);
  return parsed->parts;
}

bool is_loopback_host(std::string_view host) {
  if (ascii_lower(host) == "localhost") return true;
  // An IPv6 host keeps its brackets, which inet_pton does not accept: "[::1]" becomes "::1". A
  // size above 2 means something stands between them.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string inner(host.substr(1, host.size() - 2));
    in6_addr address{};
    return inet_pton(AF_INET6, inner.c_str(), &address) == 1 &&
           std::memcmp(&address, &in6addr_loopback, sizeof address) == 0;
  }
  const std::string owned(host);
  in_addr address{};
  if (inet_pton(AF_INET, owned.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

// https may go to any host, plain http only to this machine. An address that does not parse gets
// no secret.
bool secret_may_travel_to(std::string_view url) {
  auto parts = parse_http_url(url);
  if (!parts) return false;
  return parts->scheme == "https" || is_loopback_host(parts->host);
}

}  // namespace hx::platform
