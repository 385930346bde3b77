#pragma once
// SHA-256 of whole files, streamed in pieces so that a file of any size costs one buffer, and the
// lines sha256sum prints for them.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_read.h"
#include "platform/sha256.h"

namespace hx::platform {

// Reads files in pieces of this size.
inline constexpr std::size_t kFileDigestPiece = std::size_t{1} << 20;

// One buffer reused for every file it hashes; one per thread.
class FileDigester {
 public:
  FileDigester();

  // Lower-case hex SHA-256 of what is left to read of `file`; the system's reason when a read
  // fails.
  [[nodiscard]] std::expected<std::string, std::string> sha256_hex(
      platform::RegularFileReader& file);

 private:
  std::vector<std::byte> buffer_;
  Sha256 hasher_;
};

// `file` opened for sha256_file, or its refusal: "Cannot open file '<path>': <reason>".
[[nodiscard]] std::expected<platform::RegularFileReader, std::string> open_file_to_hash(
    const std::filesystem::path& file);

// The digest of the regular file at `file`, or "Cannot open file '<path>': <reason>" ("No such
// file or directory (os error 2)", "not a regular file") or "Read error: <reason>". Opened without
// blocking, so a pipe or device named as a file neither blocks nor feeds the hasher without end.
[[nodiscard]] std::expected<std::string, std::string> sha256_file(
    const std::filesystem::path& file);

// The line sha256sum prints for a file named `name` with digest `hex`: "<hex>  <name>\n". A name
// holding a backslash, line feed or carriage return is written with those escaped ("\\", "\n",
// "\r") and the line starts with a backslash.
std::string sha256sum_line(std::string_view hex, std::string_view name);

}  // namespace hx::platform
