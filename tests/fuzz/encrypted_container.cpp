// The encrypted-file reader. The first byte picks the side (a container to open, or plaintext
// to seal and open again) and the size of the pieces the stream works in (1 to 128 bytes, so
// that small inputs cross many piece boundaries). Keys come from the fixed password "fuzz" with one
// PBKDF2 iteration (the work factor would only slow the search). Whatever opens seals again, under
// the same key and nonce, to exactly the bytes it came from; every refusal is one the format
// defines.

#include <algorithm>
#include <cstring>

#include "fuzz_input.h"
#include "modules/encryption/container_stream.h"

namespace {

using namespace hx::encryption;

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::expected<std::size_t, std::string> read(std::span<unsigned char> out) override {
    const std::size_t n = std::min(out.size(), bytes_.size());
    std::memcpy(out.data(), bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view bytes_;
};

class MemorySink final : public ByteSink {
 public:
  std::expected<void, std::string> write(std::span<const unsigned char> bytes) override {
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
  }
  std::string text;
};

std::expected<Key, std::string> fuzz_key(std::span<const unsigned char> salt) {
  return derive_key("fuzz", salt, 1);
}

std::string seal(std::string_view plaintext, const Salt& salt, const Nonce& nonce,
                 std::size_t chunk) {
  auto key = fuzz_key(salt);
  hx::fuzz::require(key.has_value(), "a key derives from any salt");
  auto cipher = GcmCipher::encryptor(*key, nonce);
  hx::fuzz::require(cipher.has_value(), "a 32-byte key and a 12-byte nonce set up the cipher");
  MemorySource source(plaintext);
  MemorySink container;
  auto sealed = encrypt_stream(source, container, *cipher, salt, nonce, chunk);
  hx::fuzz::require(sealed.has_value(), "memory never fails to seal");
  hx::fuzz::require(*sealed == plaintext.size(), "every plaintext byte is counted");
  return container.text;
}

void open_container(std::string_view input, std::size_t chunk) {
  MemorySource source(input);
  MemorySink plaintext;
  auto opened = decrypt_stream(source, plaintext, fuzz_key, chunk);
  if (!opened) {
    switch (opened.error().fault) {
      case StreamFault::TooShort:
        hx::fuzz::require(input.size() < kContainerOverhead, "only a short input is too short");
        return;
      case StreamFault::NotContainer:
        hx::fuzz::require(!input.starts_with(kMagic), "only a wrong magic is no container");
        return;
      case StreamFault::Authentication:
        return;
      default:
        hx::fuzz::require(false, "memory neither fails to read nor to write");
    }
  }
  hx::fuzz::require(*opened == input.size() - kContainerOverhead, "n + 68 bytes hold n");
  hx::fuzz::require(plaintext.text.size() == *opened, "the sink got every plaintext byte");
  Salt salt{};
  Nonce nonce{};
  std::memcpy(salt.data(), input.data() + kMagic.size(), salt.size());
  std::memcpy(nonce.data(), input.data() + kMagic.size() + salt.size(), nonce.size());
  hx::fuzz::require(seal(plaintext.text, salt, nonce, chunk) == input,
                    "what opens seals back the same");
}

void seal_and_open(std::string_view plaintext, std::size_t chunk) {
  Salt salt{};
  Nonce nonce{};
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<unsigned char>(i * 7);
  for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<unsigned char>(i * 13);
  const std::string container = seal(plaintext, salt, nonce, chunk);
  hx::fuzz::require(container.size() == plaintext.size() + kContainerOverhead, "n + 68 bytes");
  MemorySource source(container);
  MemorySink opened;
  hx::fuzz::require(decrypt_stream(source, opened, fuzz_key, 129 - chunk).has_value(),
                    "a sealed file opens");
  hx::fuzz::require(opened.text == plaintext, "and gives back its plaintext");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto rest = hx::fuzz::as_text(data + 1, size - 1);
  const std::size_t chunk = 1 + (data[0] >> 1);
  if (data[0] % 2 == 0)
    open_container(rest, chunk);
  else
    seal_and_open(rest, chunk);
  return 0;
}
