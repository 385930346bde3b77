#include "modules/vpn/http_get.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>

#include "core/text/unicode_text.h"

namespace hx::vpn {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(char* text) const { curl_free(text); }
};

template <class T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  CurlPtr<char> owned(text);
  return std::string(text);
}

bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

struct Body {
  std::string bytes;
  std::size_t max;
  bool too_long = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  if (body->bytes.size() + n > body->max) {
    body->too_long = true;
    return 0;  // ends the transfer
  }
  body->bytes.append(data, n);
  return n;
}

// The charset parameter of a Content-Type, lower case; empty when there is none.
std::string declared_charset(const char* content_type) {
  if (content_type == nullptr) return "";
  const std::string type = lower(content_type);
  const std::size_t at = type.find("charset=");
  if (at == std::string::npos) return "";
  std::string charset = type.substr(at + 8);
  charset = charset.substr(0, charset.find(';'));
  std::erase_if(charset, [](char c) { return c == '"' || c == '\'' || c == ' '; });
  return charset;
}

// Each byte of a Latin-1 text as its UTF-8 character.
std::string latin1_to_utf8(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else {
      text.push_back(static_cast<char>(0xc0 | (c >> 6)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
  }
  return text;
}

std::string decoded(const std::string& bytes, const std::string& charset) {
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "iso8859-1")
    return latin1_to_utf8(bytes);
  return core::lossy_utf8(bytes);
}

}  // namespace

bool is_permitted_service_url(const std::string& url) {
  init_curl_once();
  CurlPtr<CURLU> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return false;
  auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  auto host = url_part(parsed.get(), CURLUPART_HOST);
  if (!scheme || !host) return false;
  if (*scheme == "https") return true;
  return *scheme == "http" && is_loopback_host(lower(*host));
}

std::expected<std::string, std::string> http_get_text(const std::string& url, HttpLimits limits) {
  if (!is_permitted_service_url(url))
    return std::unexpected("only https:// addresses, or http:// to this machine, are asked");
  CurlPtr<CURL> curl(curl_easy_init());
  if (!curl) return std::unexpected("the HTTP client could not be started");
  Body body{"", limits.max_body};
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // A service on this machine is reached directly, whatever proxy the environment names.
  if (url.starts_with("http://")) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  const CURLcode result = curl_easy_perform(c);
  if (body.too_long)
    return std::unexpected("the response body is longer than " + std::to_string(limits.max_body) +
                           " bytes");
  if (result != CURLE_OK)
    return std::unexpected(error[0] != '\0' ? std::string(error) : curl_easy_strerror(result));
  const char* content_type = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &content_type);
  return decoded(body.bytes, declared_charset(content_type));
}

}  // namespace hx::vpn
