#include "modules/vpn/http_get.h"

#include <string>
#include <string_view>

#include "core/text/unicode_text.h"
#include "platform/ascii_text.h"
#include "platform/http_client.h"

namespace hx::vpn {
namespace {

// The last Content-Type the response named, as the HTTP client reads a repeated header.
std::string content_type_of(const std::vector<platform::HttpHeader>& headers) {
  std::string type;
  for (const auto& header : headers)
    if (platform::equal_ignoring_ascii_case(header.name, "content-type")) type = header.value;
  return type;
}

// The charset parameter of a Content-Type, lower case; empty when there is none.
std::string declared_charset(const std::string& content_type) {
  const std::string type = platform::ascii_lower(content_type);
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
  // The same rule as for a key: nothing travels in the clear off this machine.
  return platform::secret_may_travel_to(url);
}

std::expected<std::string, std::string> http_get_text(const std::string& url, HttpLimits limits) {
  if (!is_permitted_service_url(url))
    return std::unexpected("only https:// addresses, or http:// to this machine, are asked");
  // The services are asked without a User-Agent.
  const platform::HttpClient client(
      platform::HttpClientOptions{limits.timeout, std::nullopt, false});
  auto exchange = client.open({"GET", url, {}, {}});
  if (!exchange) {
    if (exchange.error().failure == platform::HttpFailure::Setup)
      return std::unexpected("the HTTP client could not be started");
    return std::unexpected(std::move(exchange.error().description));
  }
  auto body = exchange->read_up_to(limits.max_body);
  if (body.over_limit)
    return std::unexpected("the response body is longer than " + std::to_string(limits.max_body) +
                           " bytes");
  if (body.failure) return std::unexpected(std::move(body.failure->description));
  return decoded(body.bytes, declared_charset(content_type_of(exchange->headers())));
}

}  // namespace hx::vpn
