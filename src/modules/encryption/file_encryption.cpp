/*
 * Turns a file into a password-encrypted container beside it, and a container back into a plain
 * file. Both directions open the source, stream it through a cipher into a writer that replaces
 * its target only on commit, and then update the registry. Each container gets its own random salt
 * and nonce; decryption reads the salt back from the container to derive the same key. The
 * registry step comes last, so a failed stream or commit never changes the list.
 */
#include "modules/encryption/file_encryption.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "core/text/unicode_text.h"
#include "core/text/uuid.h"
#include "modules/encryption/container_stream.h"
#include "modules/encryption/encrypted_files_registry.h"
#include "modules/encryption/file_streams.h"
#include "platform/clock.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/random.h"

namespace hx::encryption {
namespace {

constexpr std::string_view kContainerSuffix = ".enc";
constexpr std::string_view kDecryptedSuffix = ".decrypted";
// A decrypted file holds what its owner encrypted, so nobody else may read it.
constexpr unsigned kDecryptedFileMode = 0600;

bool holds_nul(const std::string& path) {
  return path.find('\0') != std::string::npos;
}

template <std::size_t N>
std::array<unsigned char, N> random_bytes() {
  std::array<unsigned char, N> bytes{};
  platform::random_source().fill(std::as_writable_bytes(std::span(bytes)));
  return bytes;
}

std::string encryption_failure(const StreamFailure& failure) {
  switch (failure.fault) {
    case StreamFault::Read:
      return "Failed to read source file: " + failure.reason;
    case StreamFault::Write:
      return "Failed to write encrypted file: " + failure.reason;
    case StreamFault::CipherInit:
      return "Cipher init failed: " + failure.reason;
    default:
      return "Encryption failed: " + failure.reason;
  }
}

std::string decryption_failure(const StreamFailure& failure) {
  switch (failure.fault) {
    case StreamFault::Read:
      return "Failed to read encrypted file: " + failure.reason;
    case StreamFault::TooShort:
      return "Invalid encrypted file: too short";
    case StreamFault::NotContainer:
      return "Not a Halvorix encrypted file";
    case StreamFault::CipherInit:
      return "Cipher init failed: " + failure.reason;
    case StreamFault::Write:
      return "Failed to write decrypted file: " + failure.reason;
    default:
      // A failed tag check ends here. GCM cannot tell a wrong password from altered bytes, so one
      // text names both and the stream's own reason is dropped.
      return "Decryption failed: wrong password or corrupted file";
  }
}

// Drops every entry of the container at `path`.
void forget_container(std::vector<EncryptedFile>& files, const std::string& path) {
  // Compares the text of the paths, so an entry matches only under the spelling it was recorded
  // with.
  std::erase_if(files, [&](const EncryptedFile& file) { return file.encrypted_path == path; });
}

// Writes the container to a new file beside its path: the number of plaintext bytes.
std::expected<std::uint64_t, std::string> write_container(platform::RegularFileReader& source,
                                                          const std::string& container_path,
                                                          const std::string& password) {
  // A new salt for each container makes the derived key differ even when the same password is used
  // again.
  const Salt salt = random_bytes<kSaltSize>();
  // The key and the cipher are made before the writer, so a failure in either happens before there
  // is any output file.
  auto key = derive_key(password, salt);
  if (!key) return std::unexpected("Cipher init failed: " + key.error());
  // GCM breaks down if a nonce is used twice under one key, so it is drawn anew for each
  // container, as the key is.
  const Nonce nonce = random_bytes<kNonceSize>();
  auto cipher = GcmCipher::encryptor(*key, nonce);
  if (!cipher) return std::unexpected("Cipher init failed: " + cipher.error());
  auto writer = platform::AtomicFileWriter::create(container_path);
  if (!writer) return std::unexpected("Failed to write encrypted file: " + writer.error());
  FileSource plaintext(source);
  FileSink container(*writer);
  // The cipher is already set up, but the salt and nonce are passed too: the container has to
  // carry them, since decryption starts from nothing but the container and the password.
  auto size = encrypt_stream(plaintext, container, *cipher, salt, nonce);
  if (!size) return std::unexpected(encryption_failure(size.error()));
  if (auto committed = writer->commit(); !committed)
    return std::unexpected("Failed to write encrypted file: " + committed.error());
  return *size;
}

// Decrypts into a new file beside the output path, renamed over it once the tag has verified.
std::expected<void, std::string> write_plain_file(platform::RegularFileReader& source,
                                                  const std::string& output_path,
                                                  const std::string& password) {
  // A file that cannot be created is told only after the tag: a wrong password is told first.
  auto writer = platform::AtomicFileWriter::create(output_path, kDecryptedFileMode);
  FileSource container(source);
  DiscardingSink nowhere;
  std::optional<FileSink> file;
  if (writer) file.emplace(*writer);
  // A FileSink refers to its writer, so one is built only when the writer exists. Otherwise the
  // whole container is still decrypted into `nowhere`, because the tag can be checked only after
  // all the bytes have gone through the cipher.
  ByteSink& plaintext = file ? static_cast<ByteSink&>(*file) : nowhere;
  // The key cannot be derived up front: the salt is in the container, so decrypt_stream calls back
  // with it once it has been read.
  auto decrypted = decrypt_stream(container, plaintext, [&](std::span<const unsigned char> salt) {
    return derive_key(password, salt);
  });
  if (!decrypted) return std::unexpected(decryption_failure(decrypted.error()));
  if (!writer) return std::unexpected("Failed to write decrypted file: " + writer.error());
  // The only step that touches the output path, reached only when the tag has verified and every
  // write has succeeded.
  if (auto committed = writer->commit(); !committed)
    return std::unexpected("Failed to write decrypted file: " + committed.error());
  return {};
}

}  // namespace

std::string container_path_for(const std::string& file_path) {
  return file_path + std::string(kContainerSuffix);
}

std::string decrypted_path_for(const std::string& container_path) {
  // "notes.txt.enc" has 13 characters and the suffix 4, so the first 9, "notes.txt", are kept.
  // "notes.bin" lacks the suffix and becomes "notes.bin.decrypted".
  if (container_path.ends_with(kContainerSuffix))
    return container_path.substr(0, container_path.size() - kContainerSuffix.size());
  return container_path + std::string(kDecryptedSuffix);
}

std::string original_name_of(const std::string& file_path) {
  const std::string name = std::filesystem::path(file_path).filename().string();
  // "docs/" has an empty last component and "docs/.." has "..": neither names a file, so the path
  // itself is shown.
  if (name.empty() || name == "." || name == "..") return file_path;
  return core::lossy_utf8(name);
}

std::expected<EncryptResult, std::string> encrypt_file(const std::string& file_path,
                                                       std::string password) {
  // Declared first, so that every return below, early failures included, wipes the password.
  const WipedAtExit wiped(password);
  // The system reads a path only up to a NUL: such a path would stand for another file.
  if (holds_nul(file_path) || !platform::path_exists(file_path))
    return std::unexpected("File not found: " + file_path);
  auto source = platform::RegularFileReader::open(file_path);
  if (!source) return std::unexpected("Failed to read source file: " + source.error());
  const std::string container_path = container_path_for(file_path);
  auto original_size = write_container(*source, container_path, password);
  if (!original_size) return std::unexpected(std::move(original_size.error()));

  // Taken once, so that the registry entry and the answer carry the same time.
  const platform::SystemTime now = platform::clock().now();
  // Filled by position: the id, name and path are all strings and the two sizes share a type, so a
  // swapped pair would still compile. The encrypted size is computed, not measured: with the
  // overhead of 68 bytes, 1000 bytes of plaintext give 1068.
  EncryptedFile entry{core::new_uuid_string(),
                      original_name_of(file_path),
                      container_path,
                      *original_size,
                      *original_size + kContainerOverhead,
                      std::string(kAlgorithm),
                      now,
                      std::nullopt};
  // The new container replaced whatever was at its path, so its entry replaces that one's.
  auto recorded = change_encrypted_files([&](std::vector<EncryptedFile>& files) {
    // Dropping the old entries before adding the new one keeps a single entry for this path,
    // however often the file is encrypted.
    forget_container(files, container_path);
    // Copied, not moved: when the registry's folder does not exist yet, change_encrypted_files
    // runs this twice, first on a scratch list and then on the real one. The answer below reads
    // `entry` as well.
    files.push_back(entry);
    return std::expected<void, std::string>();
  });
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  return EncryptResult{
      true, file_path, container_path, entry.original_size, entry.encrypted_size, entry.algorithm,
      now};
}

std::expected<DecryptResult, std::string> decrypt_file(const std::string& file_path,
                                                       std::string password) {
  const WipedAtExit wiped(password);
  if (holds_nul(file_path) || !platform::path_exists(file_path))
    return std::unexpected("Encrypted file not found: " + file_path);
  auto source = platform::RegularFileReader::open(file_path);
  if (!source) return std::unexpected("Failed to read encrypted file: " + source.error());
  const std::string output_path = decrypted_path_for(file_path);
  if (auto written = write_plain_file(*source, output_path, password); !written)
    return std::unexpected(std::move(written.error()));

  auto forgotten = change_encrypted_files([&](std::vector<EncryptedFile>& files) {
    // Only the entry goes; the container itself is not deleted here. A container that was never
    // recorded matches nothing, which is no failure.
    forget_container(files, file_path);
    return std::expected<void, std::string>();
  });
  if (!forgotten) return std::unexpected(std::move(forgotten.error()));
  return DecryptResult{true, file_path, output_path, platform::clock().now()};
}

}  // namespace hx::encryption
