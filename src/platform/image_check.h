#pragma once
// Images that arrive as Base64 text from a page: what kind of image a file's first bytes say it
// is, and the check an image passes before it leaves for an outside service.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace hx::platform {

// The largest image the program sends anywhere: 5 MiB decoded, which keeps its Base64 text and
// the request around it under the bridge's body limit.
inline constexpr std::size_t kMaxImageBytes = 5 * 1024 * 1024;

// "image/png", "image/jpeg", "image/webp" or "image/gif" by the file's signature, else nothing.
[[nodiscard]] std::optional<std::string_view> image_media_type(std::string_view bytes);

// The media type of the image whose strict Base64 text this is, or the text that refuses it:
// "Image is not valid Base64: " + reason, "Image too large: N bytes; the limit is ...", or
// "Unsupported image type: ..." (also for an empty text). The size is judged from the text's
// length and padding before anything is decoded.
[[nodiscard]] std::expected<std::string_view, std::string> check_base64_image(
    std::string_view text);

}  // namespace hx::platform
