/*
 * Works on the text of a request to tell where it came from and which token it carries. The cookie
 * and query lookups share a splitter that stops at the first match; query text and paths share one
 * percent decoder. Finding a token does not check it: that takes a separate call to same_secret.
 */
#include "shell/bridge_checks.h"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "platform/ascii_text.h"

namespace hx::shell {
namespace {

constexpr std::string_view kTokenCookie = "halvorix_token=";

// Calls `visit(item)` for each `separator`-delimited item until it returns true.
template <class Visit>
bool any_item(std::string_view text, char separator, Visit visit) {
  // The bound includes text.size(), so empty text still gives one empty item, and "a;" gives "a"
  // and then "".
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find(separator, at);
    if (end == std::string_view::npos) end = text.size();
    if (visit(text.substr(at, end - at))) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

bool trusted_origin(int port, std::string_view host, std::optional<std::string_view> origin) {
  if (host != fmt::format("127.0.0.1:{}", port) && host != fmt::format("localhost:{}", port))
    return false;
  if (!origin) return true;
  return *origin == fmt::format("http://127.0.0.1:{}", port) ||
         *origin == fmt::format("http://localhost:{}", port);
}

bool same_secret(std::string_view given, std::string_view expected) {
  // The sizes must match first, because CRYPTO_memcmp reads given.size() bytes from both sides.
  return given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

std::string stream_token(std::string_view header, std::string_view target,
                         std::string_view cookies) {
  std::string given(header);
  // An empty value counts as absent, so "?token=" falls through to the cookie.
  if (given.empty()) given = query_parameter(target, "token").value_or("");
  if (given.empty()) given = cookie_token(cookies);
  return given;
}

std::string cookie_token(std::string_view cookies) {
  std::string token;
  any_item(cookies, ';', [&](std::string_view item) {
    while (item.starts_with(' ')) item.remove_prefix(1);
    if (!item.starts_with(kTokenCookie)) return false;
    token = item.substr(kTokenCookie.size());
    return true;
  });
  return token;
}

std::optional<std::string> query_parameter(std::string_view target, std::string_view name) {
  std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::optional<std::string> value;
  any_item(target.substr(question + 1), '&', [&](std::string_view item) {
    std::size_t equals = item.find('=');
    // The name is decoded before comparing, so "%74oken=a" matches "token". Without "=", substr
    // takes the whole item as the name and the value becomes "".
    if (percent_decode(item.substr(0, equals), true) != name) return false;
    value = equals == std::string_view::npos ? "" : percent_decode(item.substr(equals + 1), true);
    return true;
  });
  return value;
}

std::string target_path(std::string_view target) {
  return percent_decode(target.substr(0, target.find('?')), false);
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie inside the text, so a trailing "%4" stays as written. "%41" gives 4 *
    // 16 + 1 = 65, "A"; output is not decoded again, so "%2541" gives "%41".
    if (c == '%' && i + 2 < text.size() && platform::hex_digit_value(text[i + 1]) >= 0 &&
        platform::hex_digit_value(text[i + 2]) >= 0) {
      decoded += static_cast<char>(platform::hex_digit_value(text[i + 1]) * 16 +
                                   platform::hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      decoded += c == '+' && plus_is_space ? ' ' : c;
    }
  }
  return decoded;
}

}  // namespace hx::shell
