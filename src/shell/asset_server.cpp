#include "shell/asset_server.h"

#include <array>
#include <iostream>

#include <brotli/decode.h>
#include <fmt/format.h>

#include "core/text/unicode_text.h"

namespace hx::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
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

std::expected<std::string, std::string> decompress(std::span<const unsigned char> bytes) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::unexpected("brotli decoder unavailable");
  std::string out;
  const uint8_t* next_in = bytes.data();
  std::size_t available_in = bytes.size();
  BrotliDecoderResult result;
  do {
    std::array<uint8_t, 64 * 1024> chunk;
    uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<char*>(chunk.data()), chunk.size() - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::unexpected("corrupt brotli asset");
  return out;
}

bool is_html(std::string_view key) {
  return key.ends_with(".html");
}

// Request paths come from anyone who can reach the bridge; a control character must not start a
// forged line of the program's own output.
std::string printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F)
      out += fmt::format("\\x{:02x}", c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

// Directives in order; script-src gets the hashes appended where the marker stands.
constexpr std::string_view kPolicyBeforeHashes =
    "default-src 'self'; script-src 'self' 'unsafe-inline'";
constexpr std::string_view kPolicyAfterHashes =
    "; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; font-src 'self'; "
    "connect-src 'self' https://*.halvorix.com https://localhost:* https://api.mistral.ai "
    "https://ollama.com; media-src 'self' blob:";

}  // namespace

std::string asset_path(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (url.ends_with('/')) url.remove_suffix(1);
  std::string path = core::lossy_utf8(percent_decoded(url));
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::string content_security_policy(const AssetTable& table, const AssetEntry& page) {
  std::string policy(kPolicyBeforeHashes);
  for (auto hash : table.script_hashes) (policy += ' ') += hash;
  for (auto hash : page.page_hashes) (policy += ' ') += hash;
  policy += kPolicyAfterHashes;
  return policy;
}

std::string media_type(std::string_view path, std::string_view content) {
  auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return content.size() >= at + magic.size() && content.substr(at, magic.size()) == magic;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("wOF2")) return "font/woff2";
  if (starts("wOFF")) return "font/woff";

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

std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table, std::string_view url,
                                                    const WarningSink& warn) {
  std::string path = asset_path(url);
  const AssetEntry* entry = table.find("/" + path);
  if (!entry) {
    const std::string shown = printable(path);
    warn("Asset `" + shown + "` not found; fallback to " + shown + ".html");
    for (const std::string& candidate :
         {"/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
      entry = table.find(candidate);
      if (entry) break;
    }
  }
  if (!entry) return std::unexpected("asset not found: " + path);
  auto body = decompress(entry->brotli);
  if (!body) return std::unexpected(body.error() + ": " + std::string(entry->key));
  ServedAsset served{std::string(entry->key), media_type(entry->key, *body), std::move(*body), {}};
  if (is_html(entry->key)) served.content_security_policy = content_security_policy(table, *entry);
  return served;
}

std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table, std::string_view url) {
  return serve_asset(table, url, [](const std::string& line) { std::cerr << line << std::endl; });
}

}  // namespace hx::shell
