// Reading a file up to a limit: real files of every kind, and what never gets read.

#include "platform/file_prefix.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/temp_folder.h"

namespace hx::platform {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

TEST(FilePrefix, ReadsRegularFilesUpToTheLimitAndNothingElse) {
  TempFolder temp;
  const fs::path root = temp.path();
  test::write_file(root / "short", "MZ");
  test::write_file(root / "exact", "12345");
  test::write_file(root / "longer", "1234567890");
  test::write_file(root / "empty", "");
  fs::create_directory(root / "folder");
  fs::create_symlink(root / "longer", root / "link");
  fs::create_symlink(root / "nowhere", root / "dangling");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);  // a blocking open would hang here

  struct Case {
    std::string path;
    std::optional<std::string> bytes;
  } cases[] = {
      {(root / "short").string(), "MZ"},
      {(root / "exact").string(), "12345"},
      {(root / "longer").string(), "12345"},
      {(root / "empty").string(), ""},
      {(root / "link").string(), "12345"},
      {(root / "folder").string(), std::nullopt},
      {(root / "dangling").string(), std::nullopt},
      {(root / "pipe").string(), std::nullopt},
      {(root / "missing").string(), std::nullopt},
      {"", std::nullopt},
      // The system would read only up to the NUL, and open "short" instead.
      {(root / "short").string() + std::string("\0.txt", 5), std::nullopt},
      {"/dev/zero", std::nullopt},
      // Its size says 0: the size is only a hint.
      {"/proc/self/status", "Name:"},
  };
  // One buffer through the whole table, first holding more than any case reads.
  std::string kept(64, 'x');
  for (const auto& c : cases) {
    EXPECT_EQ(read_file_prefix(c.path, 5), c.bytes) << c.path;
    EXPECT_EQ(read_file_prefix_into(c.path, 5, kept), c.bytes.has_value()) << c.path;
    EXPECT_EQ(kept, c.bytes.value_or("")) << c.path;
  }
}

TEST(FilePrefix, ASocketIsNotRead) {
  TempFolder temp;
  const auto path = (temp.path() / "socket").string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(read_file_prefix(path, 16), std::nullopt);
  ::close(fd);
}

TEST(FilePrefix, ALargeFileIsCutAtTheLimitWithoutReadingTheRest) {
  TempFolder temp;
  const auto file = temp.path() / "large";
  constexpr std::size_t kLimit = 10'485'760;
  test::write_sparse_file(file, "head",
                          64ull << 30);  // 64 GiB of hole: reading it whole would fail
  const auto bytes = read_file_prefix(file.string(), kLimit);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->size(), kLimit);
  EXPECT_EQ(bytes->substr(0, 4), "head");
}

}  // namespace
}  // namespace hx::platform
