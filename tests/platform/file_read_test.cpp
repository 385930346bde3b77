// Reading whole files of every kind and size, with the limit the caller sets.

#include "platform/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_folder.h"

namespace hx::platform {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

constexpr std::uint64_t kLimit = 1000;

// The bytes read, or the fault and its message.
std::string outcome(const fs::path& file) {
  auto read = read_whole_file(file, kLimit);
  if (read) return "read " + std::to_string(read->size()) + " bytes";
  switch (read.error().fault) {
    case FileReadFault::System:
      return "system: " + read.error().message;
    case FileReadFault::NotRegular:
      return "not regular";
    case FileReadFault::TooLarge:
      return "too large";
  }
  return "?";
}

TEST(FileRead, ReadsRegularFilesUpToTheLimitAndNothingElse) {
  TempFolder temp;
  const fs::path root = temp.path();
  test::write_file(root / "text", "some text");
  test::write_file(root / "empty", "");
  test::write_sparse_file(root / "at-limit", "x", kLimit);
  test::write_sparse_file(root / "over-limit", "x", kLimit + 1);
  fs::create_directory(root / "folder");
  fs::create_symlink(root / "text", root / "link");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);  // opening it for reading would wait

  const struct {
    const char* name;
    std::string outcome;
  } cases[] = {
      {"text", "read 9 bytes"},
      {"empty", "read 0 bytes"},
      {"at-limit", "read 1000 bytes"},
      {"over-limit", "too large"},
      {"link", "read 9 bytes"},
      {"folder", "system: Is a directory (os error 21)"},
      {"pipe", "not regular"},
      {"missing", "system: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(root / c.name), c.outcome) << c.name;
  EXPECT_EQ(*read_whole_file(root / "text", kLimit), "some text");
}

}  // namespace
}  // namespace hx::platform
