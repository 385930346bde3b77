/*
 * Serves brotli-compressed assets from a table, with the headers that belong to them. serve_asset
 * turns the URL into a table key, tries fallback pages when the key is missing, decompresses the
 * whole entry or just its head, and derives media type, caching and content policy from the entry
 * found. The caller decides whether the client takes brotli, for which accepts_brotli reads the
 * request header. Nothing is cached between calls, so each request decompresses anew.
 */
#include "shell/asset_server.h"

#include <array>
#include <iostream>

#include <brotli/decode.h>

#include "core/text/line_text.h"
#include "core/text/unicode_text.h"
#include "platform/ascii_text.h"
#include "platform/image_check.h"

namespace hx::shell {
namespace {

// Decodes in a single pass, so "%2541" becomes "%41" and is not decoded again. "%2F" gives 2 * 16
// + 15 = 47, a slash. A percent sign without two hex digits after it, as in "%zz" or a final "%4",
// stays as written.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = platform::hex_digit_value(text[i + 1]),
          low = platform::hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// At most `limit` bytes of the content: the whole of it by default, or only its head, enough to
// recognise its signature.
std::expected<std::string, std::string> decompress(std::span<const unsigned char> bytes,
                                                   std::size_t limit = std::string::npos) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::unexpected("brotli decoder unavailable");
  std::string out;
  const uint8_t* next_in = bytes.data();
  std::size_t available_in = bytes.size();
  BrotliDecoderResult result;
  do {
    std::array<uint8_t, 64 * 1024> chunk;
    uint8_t* next_out = chunk.data();
    // Never offers more room than the limit leaves: with a limit of 16 the first pass gets 16
    // bytes, not 64 KiB, so the result cannot exceed the limit.
    std::size_t available_out = std::min(chunk.size(), limit - out.size());
    const std::size_t offered = available_out;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    // The decoder lowers available_out by what it wrote, so the difference is the number of new
    // bytes in the chunk.
    out.append(reinterpret_cast<char*>(chunk.data()), offered - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && out.size() < limit);
  BrotliDecoderDestroyInstance(state);
  const bool complete = result == BROTLI_DECODER_RESULT_SUCCESS;
  // Stopping at the limit with output still pending is a success for a head read. Input that ends
  // too early asks for more input instead, matches neither case and is reported as corrupt.
  const bool head_read = result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && out.size() >= limit;
  if (!complete && !head_read) return std::unexpected("corrupt brotli asset");
  return out;
}

// Enough of a file's beginning for every signature media_type knows.
constexpr std::size_t kSignatureBytes = 16;

// Hashed build output never changes under its name; everything else may change with an update.
std::string cache_control(std::string_view key) {
  // The long lifetime is 365 days in seconds. "no-cache" still lets a client store the file but
  // makes it ask again before each use.
  return key.starts_with("/_app/immutable/") ? "public, max-age=31536000, immutable" : "no-cache";
}

// The optional white space around the items of an HTTP header: blanks and tabs only.
constexpr std::string_view kHeaderBlanks = " \t";

bool is_html(std::string_view key) {
  return key.ends_with(".html");
}

// Directives in order; script-src gets the hashes appended where the marker stands.
constexpr std::string_view kPolicyBeforeHashes =
    "default-src 'self'; script-src 'self' 'unsafe-inline'";
// Starts with the semicolon that closes script-src, so the hashes must be added before it.
constexpr std::string_view kPolicyAfterHashes =
    "; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; font-src 'self'; "
    "connect-src 'self' https://*.halvorix.com https://localhost:* https://api.mistral.ai "
    "https://ollama.com; media-src 'self' blob:";

}  // namespace

// The query is cut before decoding, so an encoded "%3F" stays part of the name. "/a%20b/?x=1"
// becomes "/a%20b/", then "/a%20b", "/a b" and finally "a b"; "/" ends up empty and gives
// index.html. The result has no leading slash, which serve_asset puts back for the lookup.
std::string asset_path(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (url.ends_with('/')) url.remove_suffix(1);
  // Decoding can produce bytes that are not valid UTF-8, so the conversion has to come after it.
  std::string path = core::lossy_utf8(percent_decoded(url));
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

// The table's hashes go into the policy of every page, the page's own only into this one. They are
// inserted as stored, each after a blank. Browsers that understand hashes ignore 'unsafe-inline'
// once one is present.
std::string content_security_policy(const AssetTable& table, const AssetEntry& page) {
  std::string policy(kPolicyBeforeHashes);
  for (auto hash : table.script_hashes) (policy += ' ') += hash;
  for (auto hash : page.page_hashes) (policy += ' ') += hash;
  policy += kPolicyAfterHashes;
  return policy;
}

// The content's signature wins over the name: data starting with "wOFF" is font/woff even if
// called x.txt. The extension is compared with case, so "A.CSS" falls through to
// application/octet-stream.
std::string media_type(std::string_view path, std::string_view content) {
  auto starts = [&](std::string_view magic, std::size_t at = 0) {
    // The size test comes first because substr throws when the offset lies beyond the end.
    return content.size() >= at + magic.size() && content.substr(at, magic.size()) == magic;
  };
  if (auto image = platform::image_media_type(content)) return std::string(*image);
  if (starts("wOF2")) return "font/woff2";
  if (starts("wOFF")) return "font/woff";

  // Only the last segment is searched for a dot; "/v1.2/readme" has no extension.
  auto slash = path.find_last_of('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  auto ext = name.substr(dot + 1);
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},    {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"css", "text/css"},      {"json", "application/json"}, {"ico", "image/vnd.microsoft.icon"},
      {"svg", "image/svg+xml"}, {"csv", "text/csv"},          {"txt", "text/plain"},
      {"png", "image/png"},     {"webp", "image/webp"},       {"woff2", "font/woff2"},
      {"woff", "font/woff"}};
  for (auto [known, type] : kTypes)
    if (ext == known) return std::string(type);
  return "application/octet-stream";
}

// For "about" the lookups are "/about", "/about.html", "/about/index.html" and "/index.html", and
// the first hit wins. An unknown path therefore gets the start page, and the not-found error
// arises only when the table lacks "/index.html" too.
std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table, std::string_view url,
                                                    const WarningSink& warn, bool brotli_accepted) {
  std::string path = asset_path(url);
  const AssetEntry* entry = table.find("/" + path);
  if (!entry) {
    // Request paths come from anyone who can reach the bridge; a control character must not
    // start a forged line of the program's own output.
    const std::string shown = core::escape_control_characters(path);
    warn("Asset `" + shown + "` not found; fallback to " + shown + ".html");
    for (const std::string& candidate :
         {"/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
      entry = table.find(candidate);
      if (entry) break;
    }
  }
  if (!entry) return std::unexpected("asset not found: " + path);
  // A client that takes brotli gets the stored bytes as they are; the others get them decoded.
  auto content =
      brotli_accepted ? decompress(entry->brotli, kSignatureBytes) : decompress(entry->brotli);
  // With brotli accepted only the head is decoded, so damage further on is not noticed here.
  if (!content) return std::unexpected(content.error() + ": " + std::string(entry->key));
  // Type and caching follow the key of the entry found, not the requested path: "/about" answered
  // from "/about.html" is text/html with no-cache.
  ServedAsset served{std::string(entry->key),  media_type(entry->key, *content), {}, {}, {},
                     cache_control(entry->key)};
  if (brotli_accepted) {
    served.body.assign(reinterpret_cast<const char*>(entry->brotli.data()), entry->brotli.size());
    served.content_encoding = "br";
  } else {
    // Moved only now, because media_type above still had to read the content.
    served.body = std::move(*content);
  }
  if (is_html(entry->key)) served.content_security_policy = content_security_policy(table, *entry);
  return served;
}

std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table, std::string_view url,
                                                    const WarningSink& warn) {
  return serve_asset(table, url, warn, false);
}

std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table, std::string_view url) {
  return serve_asset(table, url, standard_error_warnings(), false);
}

WarningSink standard_error_warnings() {
  return [](const std::string& line) { std::cerr << line << std::endl; };
}

// The first "br" item decides. "gzip, br;q=0.5" skips gzip and accepts br, "br;q=0.0" refuses it,
// and a header with only "*" counts as not accepting.
bool accepts_brotli(std::string_view accept_encoding) {
  while (!accept_encoding.empty()) {
    const auto comma = accept_encoding.find(',');
    std::string_view item = accept_encoding.substr(0, comma);
    accept_encoding = comma == std::string_view::npos ? "" : accept_encoding.substr(comma + 1);
    const auto semicolon = item.find(';');
    std::string_view coding = platform::trim_ascii(item.substr(0, semicolon), kHeaderBlanks);
    if (coding != "br") continue;
    if (semicolon == std::string_view::npos) return true;
    // "br;q=0" (or 0.0, 0.000) says the client refuses it.
    std::string_view weight = platform::trim_ascii(item.substr(semicolon + 1), kHeaderBlanks);
    if (!weight.starts_with("q=")) return true;
    weight.remove_prefix(2);
    // Any character other than 0 and the point makes the weight non-zero; an empty weight counts
    // as acceptance.
    return weight.find_first_not_of("0.") != std::string_view::npos || weight.empty();
  }
  return false;
}

}  // namespace hx::shell
