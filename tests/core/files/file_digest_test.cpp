// Files are hashed in pieces to the digest of their whole content, and named as sha256sum names
// them.

#include "core/files/file_digest.h"

#include <gtest/gtest.h>

#include "platform/file_read.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

TEST(FileDigest, EverySizeAroundAPieceGivesTheWholeContentsDigest) {
  TempFolder folder;
  // One digester serves all the sizes, so state left over from one file would spoil the digest of
  // the next.
  core::FileDigester digester;
  const std::size_t piece = core::kFileDigestPiece;
  // The sizes cover no piece, a short one, exactly one, one byte over, and two full pieces with a
  // remainder.
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, piece - 1, piece, piece + 1, 2 * piece + 7}) {
    std::string content(size, '\0');
    // The bytes repeat only after 251 positions, so a dropped or repeated piece changes the
    // content being hashed.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 31 % 251);
    write_file(folder.path() / "f", content);
    auto file = platform::RegularFileReader::open_itself(folder.path() / "f");
    ASSERT_TRUE(file);
    EXPECT_EQ(digester.sha256_hex(*file), core::sha256_hex(content)) << size;
  }
}

// A backslash, newline or carriage return in the name is escaped, and the line then starts with a
// backslash to say so. Tabs and non-ASCII letters stay as they are.
TEST(FileDigest, LinesAreEscapedAsSha256sumEscapesThem) {
  const std::string hex(64, 'a');
  const std::pair<std::string, std::string> cases[] = {
      {"plain/name.txt", hex + "  plain/name.txt\n"},
      {"a\\b", "\\" + hex + "  a\\\\b\n"},
      {"a\nb", "\\" + hex + "  a\\nb\n"},
      {"a\rb", "\\" + hex + "  a\\rb\n"},
      {"t\tb ü", hex + "  t\tb ü\n"},
  };
  for (const auto& [name, line] : cases) EXPECT_EQ(core::sha256sum_line(hex, name), line);
}

}  // namespace
}  // namespace hx::test
