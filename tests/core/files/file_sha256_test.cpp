/*
 * Compares the digest computed for a file on disk with the one the system's sha256sum prints, so
 * the expected values come from an independent implementation. The second test covers paths that
 * must be refused with an exact message. Both work in a temporary folder and need sha256sum on the
 * machine.
 */
#include "core/files/file_digest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/tool_runner.h"
#include "support/expected_failure.h"
#include "support/temp_folder.h"

namespace hx::core {
namespace {

using test::failure_of;

// The digest the system's own tool prints for `file`.
std::string sha256sum_of(const std::filesystem::path& file) {
  auto ran = platform::process_tool_runner().run({"sha256sum", {"-b", file.string()}});
  EXPECT_TRUE(ran && ran->exit_code == 0);
  // The digest is the first 64 characters, which holds while the path needs no escaping. If the
  // tool did not run, the empty text makes the caller's comparison fail as well.
  return ran ? ran->stdout_text.substr(0, 64) : "";
}

TEST(FileSha256, EqualsSha256sumAroundTheReadBlock) {
  test::TempFolder folder;
  for (std::size_t size : {0u, 1u, 8191u, 8192u, 8193u, 3u * 1024 * 1024 + 5}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + 7) % 251);
    const auto file = folder.path() / ("f" + std::to_string(size));
    test::write_file(file, content);
    auto digest = sha256_file(file);
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_EQ(*digest, sha256sum_of(file));
  }
  EXPECT_EQ(sha256_file(folder.path() / "f0"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(FileSha256, RefusesWhatIsNoRegularFileAtOnce) {
  test::TempFolder folder;
  const auto fifo = folder.path() / "pipe";
  // A plain blocking open of a pipe without a writer would hang, and /dev/zero never ends, so the
  // test finishing at all is part of the check.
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
    EXPECT_EQ(failure_of(sha256_file(c.path)),
              "Cannot open file '" + c.path.string() + "': " + c.reason);
  }
}

}  // namespace
}  // namespace hx::core
