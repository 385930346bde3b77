/*
 * Exports a new random key wrapped under a password, and checks on import that a password opens
 * such a file. Export draws salt, key and nonce, derives the wrapping key from the password and
 * salt, and writes the result as JSON. Import parses that JSON, derives the wrapping key again
 * from the stored salt and lets the GCM tag decide whether the password is right. The unwrapped
 * key is wiped straight after that check, so import answers with the key's id and never with the
 * key.
 */
#include "modules/encryption/key_file.h"

#include <array>
#include <ostream>
#include <vector>

#include <fmt/format.h>

#include "core/text/line_text.h"
#include "core/text/unicode_text.h"
#include "core/text/uuid.h"
#include "ipc/decode.h"
#include "ipc/encode.h"
#include "ipc/json.h"
#include "platform/base64.h"
#include "platform/clock.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/random.h"
#include "platform/time_text.h"

namespace hx::encryption {
namespace {

constexpr std::string_view kVersion = "1.0";
constexpr std::size_t kExportedKeySize = 32;
constexpr std::size_t kKeyFileSaltSize = 32;
constexpr std::string_view kWrongPassword = "Invalid password. Cannot decrypt key.";
constexpr std::string_view kImported = "Successfully imported encryption key";
// A key file is a few hundred bytes.
constexpr std::uint64_t kMaxKeyFileBytes = std::uint64_t{1} << 20;
// The key file holds what opens the key: nobody else needs to read it.
constexpr unsigned kKeyFileMode = 0600;

using ExportedKey = SecretBytes<kExportedKeySize>;

void fill_random(std::span<unsigned char> bytes) {
  platform::random_source().fill(std::as_writable_bytes(bytes));
}

// A view, not a copy: the bytes must outlive the returned text. The same holds for as_bytes below.
std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const unsigned char> as_bytes(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Base64 of the nonce, ":", Base64 of the wrapped key with its tag.
std::expected<std::string, std::string> wrap_key(
    const Key& wrapping_key, const ExportedKey& key,
    const std::array<unsigned char, kNonceSize>& nonce) {
  auto cipher = GcmCipher::encryptor(wrapping_key, nonce);
  if (!cipher) return std::unexpected("Cipher init failed: " + cipher.error());
  // GCM output is as long as its input, so the wrapped key fills the first 32 bytes and the tag
  // the rest. unwraps relies on this order when it takes the tag from the end.
  std::array<unsigned char, kExportedKeySize + kTagSize> wrapped{};
  if (auto sealed = cipher->update(key.bytes(), wrapped.data()); !sealed)
    return std::unexpected("Key wrapping failed: " + sealed.error());
  auto tag = cipher->finish_encryption();
  if (!tag) return std::unexpected("Key wrapping failed: " + tag.error());
  std::copy(tag->begin(), tag->end(), wrapped.begin() + kExportedKeySize);
  // Base64 has no ":" in its alphabet, so the separator cannot occur inside either half and
  // split_encrypted_key can insist on exactly one.
  return platform::base64_encode(as_text(nonce)) + ":" + platform::base64_encode(as_text(wrapped));
}

std::expected<KeyExport, std::string> new_key_export(std::string_view password) {
  std::array<unsigned char, kKeyFileSaltSize> salt{};
  fill_random(salt);
  // Import repeats this derivation from the password and the stored salt, so the salt has to go
  // into the file unchanged.
  auto wrapping_key = derive_key(password, salt);
  if (!wrapping_key) return std::unexpected("Cipher init failed: " + wrapping_key.error());
  ExportedKey key;
  fill_random(key.bytes());
  std::array<unsigned char, kNonceSize> nonce{};
  // Drawn anew for each export, as is the salt behind the wrapping key, so no nonce is meant to
  // meet the same key twice.
  fill_random(nonce);
  auto encrypted_key = wrap_key(*wrapping_key, key, nonce);
  if (!encrypted_key) return std::unexpected(std::move(encrypted_key.error()));
  std::string key_id = core::new_uuid_string();
  // Filled by position: the first six fields are all strings, so two in the wrong order would
  // compile and give a key file that import cannot open.
  return KeyExport{std::string(kVersion),
                   platform::to_rfc3339_offset(platform::clock().now()),
                   std::move(key_id),
                   std::move(*encrypted_key),
                   std::string(kAlgorithm),
                   platform::base64_encode(as_text(salt)),
                   kIterations};
}

std::expected<KeyExport, std::string> parse_key_export(std::string_view text) {
  // Broken JSON and JSON without the right fields get the same prefix; the text after it tells
  // them apart.
  auto json = ipc::parse_strict(text);
  if (!json) return std::unexpected("Invalid key file format: " + json.error());
  auto key_export = ipc::decode<KeyExport>(*json);
  if (!key_export) return std::unexpected("Invalid key file format: " + key_export.error());
  return key_export;
}

struct WrappedKey {
  std::string nonce;
  std::string sealed;  // the wrapped key, then its tag
};

std::expected<WrappedKey, std::string> split_encrypted_key(std::string_view encrypted_key) {
  const auto colon = encrypted_key.find(':');
  // Exactly one colon is accepted. In "a:b:c" the first is at 1 and the search from 2 finds
  // another at 3, so the field is malformed; "abc" has none and fails too.
  if (colon == std::string_view::npos ||
      encrypted_key.find(':', colon + 1) != std::string_view::npos)
    return std::unexpected("Malformed encrypted_key field");
  auto nonce = platform::base64_decode(encrypted_key.substr(0, colon));
  if (!nonce) return std::unexpected("Invalid nonce encoding: " + nonce.error());
  auto sealed = platform::base64_decode(encrypted_key.substr(colon + 1));
  if (!sealed) return std::unexpected("Invalid ciphertext encoding: " + sealed.error());
  // Checked here because the decoded nonce reaches the cipher as a span of any length. Both halves
  // are decoded by now, so a bad encoding in either is told before a wrong length.
  if (nonce->size() != kNonceSize)
    return std::unexpected(
        fmt::format("Invalid nonce length: expected {} bytes, got {}", kNonceSize, nonce->size()));
  return WrappedKey{std::move(*nonce), std::move(*sealed)};
}

// Whether the wrapped key opens under the key; the unwrapped bytes are wiped at once.
std::expected<bool, std::string> unwraps(const Key& wrapping_key, const WrappedKey& wrapped) {
  auto cipher = GcmCipher::decryptor(wrapping_key, as_bytes(wrapped.nonce));
  if (!cipher) return std::unexpected("Cipher init failed: " + cipher.error());
  // Shorter than its tag, it cannot have been wrapped by anyone.
  if (wrapped.sealed.size() < kTagSize) return false;
  const auto sealed = as_bytes(wrapped.sealed);
  // The size check above must come first: the sizes are unsigned, so with fewer bytes than a tag
  // this subtraction would wrap to a huge length.
  const auto body = sealed.first(sealed.size() - kTagSize);
  std::vector<unsigned char> key(body.size());
  // update writes decrypted bytes before anything has vouched for them, so only the tag check that
  // follows may decide. If update fails, the tag is not checked and the result is false.
  const bool opened = cipher->update(body, key.data()).has_value() &&
                      cipher->finish_decryption(sealed.last(kTagSize));
  // Runs whether or not the key opened, as the buffer may hold key bytes either way.
  wipe(std::span(key));
  return opened;
}

}  // namespace

std::expected<KeyExport, std::string> export_encryption_keys(const std::string& file_path,
                                                             std::string password,
                                                             std::ostream& out) {
  // Stands before the first step that can fail, so the password is wiped on each return.
  const WipedAtExit wiped(password);
  auto key_export = new_key_export(password);
  if (!key_export) return key_export;
  std::string text;
  try {
    // Encoding may throw; this function reports failures as texts, so the exception is turned into
    // one before any file is written.
    text = ipc::to_pretty(ipc::encode(*key_export));
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Failed to serialize key export: ") + e.what());
  }
  // Owner-only from its creation on, whatever it replaces: the mode of a file or of a link's
  // target there says nothing about who may read a key.
  auto written = platform::write_file_atomically(file_path, text, kKeyFileMode,
                                                 platform::ReplacedFileMode::Replaced);
  if (!written) return std::unexpected("Failed to write key file: " + written.error());
  // The path comes from the caller and may hold line breaks; escaping keeps the note on one line.
  // Only the key's id is named, none of its contents.
  out << "Exported encryption key " << core::escape_control_characters(key_export->key_id) << " to "
      << core::escape_control_characters(file_path) << std::endl;
  return key_export;
}

// Takes the file's text and a function that makes the key from a salt, so it needs neither a path
// nor the password. Returns the key's id once the wrapped key has opened.
std::expected<std::string, std::string> open_key_file(std::string_view text,
                                                      const WrappingKeyFromSalt& wrapping_key) {
  auto key_export = parse_key_export(text);
  if (!key_export) return std::unexpected(std::move(key_export.error()));
  auto salt = platform::base64_decode(key_export->salt);
  if (!salt) return std::unexpected("Invalid salt encoding: " + salt.error());
  auto wrapped = split_encrypted_key(key_export->encrypted_key);
  if (!wrapped) return std::unexpected(std::move(wrapped.error()));
  // The password's work comes last: nothing it could be spent on fails later for the file's form.
  auto key = wrapping_key(as_bytes(*salt));
  if (!key) return std::unexpected("Cipher init failed: " + key.error());
  auto opened = unwraps(*key, *wrapped);
  if (!opened) return std::unexpected(std::move(opened.error()));
  // A failed tag check is reported as a wrong password, though a file whose wrapped key or tag was
  // altered ends here too.
  if (!*opened) return std::unexpected(std::string(kWrongPassword));
  return std::move(key_export->key_id);
}

std::expected<KeyImportResult, std::string> import_encryption_keys(const std::string& file_path,
                                                                   std::string password,
                                                                   std::ostream& out) {
  const WipedAtExit wiped(password);
  // Reading stops being an option above 1 << 20 bytes, which is 1048576, so a wrong path to a huge
  // file is not loaded whole.
  auto text = platform::read_regular_file(file_path, kMaxKeyFileBytes);
  if (!text) return std::unexpected("Failed to read file: " + text.error());
  // Checked before parsing, so bytes that are not text are told as a read failure and not as a
  // fault in the JSON.
  if (!core::is_valid_utf8(*text))
    return std::unexpected("Failed to read file: stream did not contain valid UTF-8");
  auto key_id = open_key_file(
      *text, [&](std::span<const unsigned char> salt) { return derive_key(password, salt); });
  if (!key_id) return std::unexpected(std::move(key_id.error()));
  // The id is whatever text the key file holds, so it is escaped like the path. This line has to
  // stay above the return, which moves the id away.
  out << "Imported encryption key " << core::escape_control_characters(*key_id) << " from "
      << core::escape_control_characters(file_path) << std::endl;
  return KeyImportResult{true, std::move(*key_id), std::string(kImported)};
}

}  // namespace hx::encryption
