#pragma once
// Answers a page request from the embedded assets: path cutting and decoding, the fallback
// chain, brotli decoding per request, media types and the content-security policy.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/asset_table.h"

namespace hx::shell {

struct ServedAsset {
  std::string key;                                     // the entry that answered, "/settings.html"
  std::string mime;                                    // "text/html", "text/javascript", ...
  std::string body;                                    // the content, encoded as content_encoding
  std::optional<std::string> content_encoding;         // "br" when body is the stored brotli
  std::optional<std::string> content_security_policy;  // HTML pages only
  std::string cache_control;  // hashed build output for a year, immutable; the rest no-cache
};

// Where the fallback warning goes (standard error unless a test listens).
using WarningSink = std::function<void(const std::string& line)>;

// "Asset `x` not found; fallback to x.html" on the sink for every miss; "asset not found: x"
// when even index.html is missing. With `brotli_accepted` the body is the stored brotli bytes,
// sent as they are; otherwise it is decoded.
[[nodiscard]] std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table,
                                                                  std::string_view url,
                                                                  const WarningSink& warn,
                                                                  bool brotli_accepted);
// Decoded.
[[nodiscard]] std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table,
                                                                  std::string_view url,
                                                                  const WarningSink& warn);
// Decoded, warnings on standard error.
[[nodiscard]] std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table,
                                                                  std::string_view url);

// Writes each warning as a line on standard error.
WarningSink standard_error_warnings();

// Whether an Accept-Encoding header value takes "br" (not when it is given q=0).
bool accepts_brotli(std::string_view accept_encoding);

// The URL's path as the table knows it: cut at "?" or "#", one trailing "/" dropped, percent
// escapes decoded (invalid UTF-8 replaced), the leading "/" removed; empty means "index.html".
std::string asset_path(std::string_view url);

// The policy sent with every HTML page: the fixed directives, with every script's hash and the
// page's own inline-script hashes added to script-src.
std::string content_security_policy(const AssetTable& table, const AssetEntry& page);

// From a recognised file signature, else from the extension.
std::string media_type(std::string_view path, std::string_view content);

}  // namespace hx::shell
