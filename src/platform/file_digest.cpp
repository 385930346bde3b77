/*
 * Feeds a file to the hasher one buffer at a time and formats the resulting digest for printing.
 * The hasher and buffer outlive a single file, so both ways out of the read loop must finish the
 * hash to reset it for the next one.
 */
#include "platform/file_digest.h"

#include <span>

namespace hx::platform {

FileDigester::FileDigester() : buffer_(kFileDigestPiece) {}

std::expected<std::string, std::string> FileDigester::sha256_hex(
    platform::RegularFileReader& file) {
  for (;;) {
    auto got = file.read(buffer_);
    if (!got) {
      (void)hasher_.finish_hex();  // the next file starts afresh
      return std::unexpected(std::move(got.error()));
    }
    hasher_.update({reinterpret_cast<const char*>(buffer_.data()), *got});
    // A short read marks the end of the file. A file of exactly two pieces needs a third read,
    // which returns 0 and adds nothing to the hash.
    if (*got < buffer_.size()) return hasher_.finish_hex();
  }
}

std::expected<platform::RegularFileReader, std::string> open_file_to_hash(
    const std::filesystem::path& file) {
  auto reader = platform::RegularFileReader::open_numbered(file);
  if (!reader)
    return std::unexpected("Cannot open file '" + file.string() + "': " + reader.error());
  return reader;
}

std::expected<std::string, std::string> sha256_file(const std::filesystem::path& file) {
  auto reader = open_file_to_hash(file);
  if (!reader) return std::unexpected(std::move(reader.error()));
  auto digest = FileDigester().sha256_hex(*reader);
  if (!digest) return std::unexpected("Read error: " + digest.error());
  return digest;
}

std::string sha256sum_line(std::string_view hex, std::string_view name) {
  std::string escaped;
  bool any = false;
  for (char c : name) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        any = true;
        break;
      case '\n':
        escaped += "\\n";
        any = true;
        break;
      case '\r':
        escaped += "\\r";
        any = true;
        break;
      default:
        escaped += c;
    }
  }
  // The leading backslash marks the name as escaped: a\b is printed as a\\b on a line starting
  // with a backslash.
  std::string line = any ? "\\" : "";
  line.append(hex).append("  ").append(escaped).push_back('\n');
  return line;
}

}  // namespace hx::platform
