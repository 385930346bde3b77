#include "platform/image_check.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/base64.h"

namespace hx::platform {
namespace {

constexpr std::string_view kUnsupported =
    "Unsupported image type: only PNG, JPEG, WebP and GIF images can be analyzed";

// Base64 characters enough for every signature image_media_type knows: 18 bytes, whole groups.
constexpr std::size_t kSignatureCharacters = 24;

// The decoded size of a text whose length is a whole number of groups; the padding at its end
// takes one byte off each.
std::size_t decoded_size(std::string_view text) {
  std::size_t size = text.size() / 4 * 3;
  for (std::size_t i = 0; i < 2 && i < text.size() && text[text.size() - 1 - i] == '='; ++i) --size;
  return size;
}

}  // namespace

std::optional<std::string_view> image_media_type(std::string_view bytes) {
  auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  return std::nullopt;
}

std::expected<std::string_view, std::string> check_base64_image(std::string_view text) {
  if (text.size() % 4 == 0) {
    if (const std::size_t size = decoded_size(text); size > kMaxImageBytes)
      return std::unexpected(fmt::format("Image too large: {} bytes; the limit is {} bytes (5 MiB)",
                                         size, kMaxImageBytes));
  }
  if (auto valid = base64_check(text); !valid)
    return std::unexpected("Image is not valid Base64: " + valid.error());
  // Every signature lies within the first groups; the rest need not be decoded.
  auto head = base64_decode(text.substr(0, std::min(text.size(), kSignatureCharacters)));
  auto type = head ? image_media_type(*head) : std::nullopt;
  if (!type) return std::unexpected(std::string(kUnsupported));
  return *type;
}

}  // namespace hx::platform
