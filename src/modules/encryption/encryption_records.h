#pragma once
// The records of file encryption, its registry of encrypted files and its key files, as the
// commands answer them and the files hold them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::encryption {

inline constexpr std::string_view kAlgorithm = "AES-256-GCM";

// The answer to encrypting one file; a failure is a text instead, so success is always true.
struct EncryptResult {
  bool success = true;
  std::string file_path;  // the path as the caller gave it
  std::string encrypted_path;
  std::uint64_t original_size = 0;   // plaintext bytes read
  std::uint64_t encrypted_size = 0;  // container bytes written: original_size + 68
  std::string algorithm;
  platform::SystemTime encrypted_at;
};
HX_RECORD(EncryptResult, success, file_path, encrypted_path, original_size, encrypted_size,
          algorithm, encrypted_at);

struct DecryptResult {
  bool success = true;
  std::string encrypted_path;  // the path as the caller gave it
  std::string decrypted_path;
  platform::SystemTime decrypted_at;
};
HX_RECORD(DecryptResult, success, encrypted_path, decrypted_path, decrypted_at);

// One container that encryption wrote, as the registry remembers it.
struct EncryptedFile {
  std::string id;
  std::string original_name;
  std::string encrypted_path;
  std::uint64_t original_size = 0;
  std::uint64_t encrypted_size = 0;
  std::string algorithm;
  platform::SystemTime encrypted_at;
  std::optional<platform::SystemTime> last_accessed;  // never set; written as null
};
HX_RECORD(EncryptedFile, id, original_name, encrypted_path, original_size, encrypted_size,
          algorithm, encrypted_at, last_accessed);

// The registry file's root object.
struct EncryptionMetadata {
  std::vector<EncryptedFile> files;
};
HX_RECORD(EncryptionMetadata, files);

// A key file: a key drawn for the export, wrapped under a key derived from the export password.
struct KeyExport {
  std::string version;
  std::string exported_at;  // RFC 3339 with "+00:00"
  std::string key_id;
  std::string encrypted_key;  // Base64 of the nonce, ":", Base64 of the wrapped key and its tag
  std::string algorithm;
  std::string salt;  // Base64
  std::uint32_t iterations = 0;
};
HX_RECORD(KeyExport, version, exported_at, key_id, encrypted_key, algorithm, salt, iterations);

struct KeyImportResult {
  bool success = true;
  std::string key_id;
  std::string message;
};
HX_RECORD(KeyImportResult, success, key_id, message);

}  // namespace hx::encryption
