#include "platform/image_check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base64.h"

namespace hx::platform {
namespace {

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kJpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
const std::string kGif("GIF89a\x01\0\x01\0", 10);
const std::string kWebp("RIFF\x10\0\0\0WEBPVP8 ", 16);

// A file of exactly `size` bytes that starts with a PNG signature.
std::string png_of_size(std::size_t size) {
  std::string bytes = kPng;
  bytes.resize(size, 'x');
  return bytes;
}

TEST(ImageCheck, KnownSignaturesAreAcceptedWithTheirOwnType) {
  const std::pair<std::string, std::string_view> cases[] = {
      {kPng, "image/png"}, {kJpeg, "image/jpeg"}, {kGif, "image/gif"}, {kWebp, "image/webp"}};
  for (const auto& [bytes, type] : cases) {
    SCOPED_TRACE(type);
    auto checked = check_base64_image(base64_encode(bytes));
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(*checked, type);
  }
}

TEST(ImageCheck, RefusalsNameTheirReason) {
  const std::string unsupported =
      "Unsupported image type: only PNG, JPEG, WebP and GIF images can be analyzed";
  const std::pair<std::string, std::string> cases[] = {
      {"", unsupported},
      {base64_encode("hello, this is text"), unsupported},
      {base64_encode("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), unsupported},
      {base64_encode(std::string("RIFF\x10\0\0\0WAVEfmt ", 16)), unsupported},
      {"data:image/png;base64," + base64_encode(kPng),
       "Image is not valid Base64: invalid character ':' at offset 4"},
      {base64_encode(kPng) + "\n", "Image is not valid Base64: invalid byte 0x0A at offset 24"},
      {"iVBORw0", "Image is not valid Base64: missing padding"},
      {base64_encode(png_of_size(kMaxImageBytes + 1)),
       "Image too large: 5242881 bytes; the limit is 5242880 bytes (5 MiB)"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    auto checked = check_base64_image(text);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), reason);
  }
}

TEST(ImageCheck, TheLimitItselfPassesWhateverThePadding) {
  for (std::size_t size : {kMaxImageBytes, kMaxImageBytes - 1, kMaxImageBytes - 2}) {
    auto checked = check_base64_image(base64_encode(png_of_size(size)));
    ASSERT_TRUE(checked) << checked.error();
  }
  // Judged before decoding: a too long text is refused by its size, not read to its end.
  EXPECT_TRUE(check_base64_image(std::string(4 * (kMaxImageBytes / 3 + 1), '!'))
                  .error()
                  .starts_with("Image too large: "));
}

}  // namespace
}  // namespace hx::platform
