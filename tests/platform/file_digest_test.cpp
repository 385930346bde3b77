// Files are hashed in pieces to the digest of their whole content, the one sha256sum prints for
// them, and named as sha256sum names them.

#include "platform/file_digest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/file_read.h"
#include "platform/tool_runner.h"
#include "support/expected_failure.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

// The digest the system's own tool prints for `file`.
std::string sha256sum_of(const std::filesystem::path& file) {
  // The output starts with the 64 hex digits of the digest, followed by the name. This holds for
  // names without a backslash or line break; for those the tool puts a backslash first, which
  // would shift the digits.
  auto ran = platform::process_tool_runner().run({"sha256sum", {"-b", file.string()}});
  EXPECT_TRUE(ran && ran->exit_code == 0);
  return ran ? ran->stdout_text.substr(0, 64) : "";
}

TEST(FileDigest, EverySizeAroundAPieceGivesTheDigestSha256sumPrints) {
  TempFolder folder;
  platform::FileDigester digester;  // one for every size: its buffer and hasher are reused
  const std::size_t piece = platform::kFileDigestPiece;
  // The sizes cover no piece, a part of one, exactly one, one byte into the second, and several
  // with a short rest. An error at the end of a piece or a final piece hashed at the full buffer
  // length would show in one of them.
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, piece - 1, piece, piece + 1, 3 * piece + 5}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    // The bytes run 7, 138, 18 and so on, repeating after 251, so neighbours differ and a lost or
    // doubled byte changes the digest.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + 7) % 251);
    const auto path = folder.path() / ("f" + std::to_string(size));
    write_file(path, content);
    const std::string expected = sha256sum_of(path);
    auto file = platform::RegularFileReader::open_itself(path);
    ASSERT_TRUE(file);
    // The reused digester, the call by path and the call on text in memory must all agree, so
    // state left from the previous size would show up here.
    EXPECT_EQ(digester.sha256_hex(*file), expected);
    EXPECT_EQ(platform::sha256_file(path), expected);
    EXPECT_EQ(platform::sha256_hex(content), expected);
  }
  // The well-known SHA-256 of empty input, written out so that one result does not depend on the
  // external tool.
  EXPECT_EQ(platform::sha256_file(folder.path() / "f0"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(FileDigest, RefusesWhatIsNoRegularFileAtOnce) {
  TempFolder folder;
  const auto fifo = folder.path() / "pipe";
  // Opening this pipe would wait for a writer and `/dev/zero` has no end, so both must be refused
  // before any reading starts.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto missing = folder.path() / "missing.exe";
  const struct {
    std::filesystem::path path;
    std::string reason;
  } cases[] = {
      {missing, "No such file or directory (os error 2)"},
      {fifo, "not a regular file"},
      {folder.path(), "not a regular file"},
      {"/dev/zero", "not a regular file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of(platform::sha256_file(c.path)),
              "Cannot open file '" + c.path.string() + "': " + c.reason);
  }
}

TEST(FileDigest, LinesAreEscapedAsSha256sumEscapesThem) {
  const std::string hex(64, 'a');
  // A backslash, line feed or carriage return is escaped, and the line then begins with a
  // backslash to say so. Tabs and letters outside ASCII stay as they are and bring no such mark.
  const std::pair<std::string, std::string> cases[] = {
      {"plain/name.txt", hex + "  plain/name.txt\n"},
      {"a\\b", "\\" + hex + "  a\\\\b\n"},
      {"a\nb", "\\" + hex + "  a\\nb\n"},
      {"a\rb", "\\" + hex + "  a\\rb\n"},
      {"t\tb ü", hex + "  t\tb ü\n"},
  };
  for (const auto& [name, line] : cases) EXPECT_EQ(platform::sha256sum_line(hex, name), line);
}

}  // namespace
}  // namespace hx::test
