/*
 * Feeds a file to the hasher block by block, so the memory used stays the same whatever the file's
 * size.
 */
#include "core/text/file_sha256.h"

#include <array>
#include <cstddef>
#include <span>

#include "core/text/sha256.h"
#include "platform/file_read.h"

namespace hx::core {
namespace {

// Large enough that the reads cost little beside the hashing.
constexpr std::size_t kFileHashBlockBytes = 8192;

}  // namespace

std::expected<std::string, std::string> sha256_file(const std::filesystem::path& file) {
  auto reader = platform::RegularFileReader::open_numbered(file);
  if (!reader)
    return std::unexpected("Cannot open file '" + file.string() + "': " + reader.error());
  Sha256 hasher;
  std::array<std::byte, kFileHashBlockBytes> block{};
  for (;;) {
    auto got = reader->read(block);
    if (!got) return std::unexpected("Read error: " + got.error());
    hasher.update(std::string_view(reinterpret_cast<const char*>(block.data()), *got));
    // A block that is not filled marks the end of the file. A file of exactly 8192 bytes takes a
    // second read, which gives 0 bytes.
    if (*got < block.size()) return hasher.finish_hex();
  }
}

}  // namespace hx::core
