#pragma once
// Small images of each kind as Base64 texts, as a page sends them.

#include <cstddef>
#include <string>

#include "platform/base64.h"

namespace hx::test {

inline const std::string kPngBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
inline const std::string kJpegBytes("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
inline const std::string kGifBytes("GIF89a\x01\0\x01\0", 10);

inline std::string png_base64() {
  return platform::base64_encode(kPngBytes);
}

// A PNG-signed file of exactly `size` bytes, as Base64.
inline std::string png_base64_of_size(std::size_t size) {
  std::string bytes = kPngBytes;
  bytes.resize(size, 'x');
  return platform::base64_encode(bytes);
}

}  // namespace hx::test
