// Reading the first bytes of real files of every kind and size.

#include "platform/file_head.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_folder.h"

namespace hx::platform {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

constexpr std::uint64_t kLimit = 9'999'999;

TEST(FileHead, OnlyRegularFilesWithinTheSizeLimitAreRead) {
  TempFolder temp;
  const fs::path root = temp.path();
  test::write_file(root / "two", "MZ");
  test::write_file(root / "longer", "MZ and more");
  test::write_file(root / "one", "M");
  test::write_file(root / "empty", "");
  // Sparse files have the full length without filling the disk. The limit is inclusive: 9,999,999
  // bytes are read and one byte more is not, although both begin with the same two bytes.
  test::write_sparse_file(root / "at-limit", "MZ", kLimit);
  test::write_sparse_file(root / "over-limit", "MZ", kLimit + 1);
  fs::create_directory(root / "folder");
  // Links are followed here, so this one answers with the head of `two`.
  fs::create_symlink(root / "two", root / "link");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);  // opening it would block

  // A file shorter than the two bytes asked for gives no value rather than a shorter head, so a
  // caller that gets a head can rely on its length.
  struct Case {
    const char* name;
    std::optional<std::string> head;
  } cases[] = {
      {"two", "MZ"},
      {"longer", "MZ"},
      {"one", std::nullopt},
      {"empty", std::nullopt},
      {"at-limit", "MZ"},
      {"over-limit", std::nullopt},
      {"folder", std::nullopt},
      {"link", "MZ"},
      {"pipe", std::nullopt},
      {"missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_file_head(root / c.name, 2, kLimit), c.head) << c.name;
}

}  // namespace
}  // namespace hx::platform
