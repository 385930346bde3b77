// Key files as import reads them, with the wrapping key derived from the fixed password "fuzz"
// with one PBKDF2 iteration. Every refusal is one of import's texts; and Base64, read strictly,
// has one reading of each text it accepts.

#include <array>

#include "platform/base64.h"
#include "fuzz_input.h"
#include "modules/encryption/key_file.h"

namespace {

constexpr std::array<std::string_view, 8> kRefusals = {
    "Invalid key file format: ",
    "Invalid salt encoding: ",
    "Malformed encrypted_key field",
    "Invalid nonce encoding: ",
    "Invalid ciphertext encoding: ",
    "Invalid nonce length: ",
    "Invalid password. Cannot decrypt key.",
    "Cipher init failed: ",
};

bool is_refusal(const std::string& text) {
  for (const auto prefix : kRefusals) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = hx::fuzz::as_text(data, size);
  auto opened = hx::encryption::open_key_file(text, [](std::span<const unsigned char> salt) {
    return hx::encryption::derive_key("fuzz", salt, 1);
  });
  if (!opened) hx::fuzz::require(is_refusal(opened.error()), "a refusal is one of import's");
  if (auto bytes = hx::platform::base64_decode(text)) {
    hx::fuzz::require(hx::platform::base64_encode(*bytes) == text, "Base64 has one reading");
  } else {
    hx::fuzz::require(!bytes.error().empty(), "a Base64 refusal says why");
  }
  return 0;
}
