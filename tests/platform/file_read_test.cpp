// Reading files named from outside: regular files only, and never a wait on a pipe.

#include "platform/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/linux/open_failure.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using hx::platform::read_regular_file;
using hx::platform::RegularFileReader;

// Reads until a call yields fewer bytes than the buffer holds, so a short read counts as the end
// of the file. A file whose length is a multiple of `piece` takes one more call, which yields 0.
// `piece` must be above zero: with 0 the test `0 < 0` fails and the loop would not end.
std::string read_in_pieces(RegularFileReader& reader, std::size_t piece) {
  std::string all;
  std::vector<std::byte> buffer(piece);
  for (;;) {
    auto got = reader.read(buffer);
    // An expectation, not an assertion: ASSERT_ macros return without a value and cannot stand in
    // a function that returns a string. Hence the separate early return below.
    EXPECT_TRUE(got);
    if (!got) return all;
    all.append(reinterpret_cast<const char*>(buffer.data()), *got);
    if (*got < piece) return all;
  }
}

TEST(RegularFileReader, ReadsARegularFileAlsoThroughALink) {
  hx::test::TempFolder folder;
  // The explicit length keeps the NUL and the bytes after it: 10 digits, the NUL and 4 letters
  // make 15. Built from the literal alone, the string would end after the digits.
  hx::test::write_file(folder.path() / "data.bin", std::string("0123456789\0tail", 15));
  // A relative target is resolved from the folder the link lies in, not from the working
  // directory.
  fs::create_symlink("data.bin", folder.path() / "link");
  for (const char* name : {"data.bin", "link"}) {
    auto reader = RegularFileReader::open(folder.path() / name);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader->size_when_opened(), 15u);
    // Pieces of 4 cut the 15 bytes into 4, 4, 4 and 3, so several reads continue from one another
    // and the last short one ends the loop.
    EXPECT_EQ(read_in_pieces(*reader, 4), std::string("0123456789\0tail", 15));
  }
}

TEST(RegularFileReader, RefusesWhatIsNoRegularFileWithoutWaitingOnIt) {
  hx::test::TempFolder folder;
  fs::create_directory(folder.path() / "folder");
  // Nobody ever writes to the pipe: opening it to read would wait for ever.
  ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  // Following the link leads to the pipe, so the check must judge what the path leads to and must
  // not wait there either.
  fs::create_symlink("pipe", folder.path() / "link-to-pipe");
  // In the last row the system would see only the part before the NUL, which is the folder, and
  // say "Is a directory". "Invalid argument" therefore shows that the whole path was looked at.
  const std::pair<fs::path, std::string> cases[] = {
      {folder.path() / "folder", "Is a directory"},
      {folder.path() / "pipe", "Not a regular file"},
      {folder.path() / "link-to-pipe", "Not a regular file"},
      {"/dev/zero", "Not a regular file"},
      {folder.path() / "missing", "No such file or directory"},
      {(folder.path() / "folder").string() + std::string("\0x", 2), "Invalid argument"},
  };
  for (const auto& [path, reason] : cases) {
    auto reader = RegularFileReader::open(path);
    ASSERT_FALSE(reader) << path;
    EXPECT_EQ(reader.error(), reason) << path;
    // Both ways in must give the same reason. The limit of 100 plays no part, since the refusal
    // comes from the kind of entry or from the path.
    EXPECT_EQ(read_regular_file(path, 100).error(), reason) << path;
  }
}

// The limit is inclusive: ten bytes pass with 10, and an empty file passes with 0. With 9 the call
// fails instead of returning the first nine bytes, unlike a prefix read.
TEST(ReadRegularFile, ReadsWholeFilesUpToTheLimit) {
  hx::test::TempFolder folder;
  hx::test::write_file(folder.path() / "empty", "");
  hx::test::write_file(folder.path() / "ten", "0123456789");
  EXPECT_EQ(read_regular_file(folder.path() / "empty", 0).value(), "");
  EXPECT_EQ(read_regular_file(folder.path() / "ten", 10).value(), "0123456789");
  EXPECT_EQ(read_regular_file(folder.path() / "ten", 9).error(), "File too large");
}

TEST(PathExists, FollowsLinksAndRefusesANul) {
  hx::test::TempFolder folder;
  hx::test::write_file(folder.path() / "file", "x");
  fs::create_symlink("file", folder.path() / "good-link");
  fs::create_symlink("nowhere", folder.path() / "dangling");
  EXPECT_TRUE(hx::platform::path_exists(folder.path() / "file"));
  EXPECT_TRUE(hx::platform::path_exists(folder.path()));
  EXPECT_TRUE(hx::platform::path_exists(folder.path() / "good-link"));
  // The link itself is there, but its target is not, and the answer is about the target.
  EXPECT_FALSE(hx::platform::path_exists(folder.path() / "dangling"));
  // Cut at the NUL, this path would name the folder, which exists, and the answer would wrongly be
  // true.
  EXPECT_FALSE(hx::platform::path_exists(folder.path().string() + std::string("\0/file", 6)));
}

}  // namespace

// Opening an entry as itself: only a regular file standing at the path is opened; the kind of
// every refusal tells a missing entry from one of another kind.
TEST(RegularFileReader, OpensOnlyARegularFileItselfAndSaysWhyNot) {
  using hx::platform::OpenFault;
  hx::test::TempFolder folder;
  hx::test::write_file(folder.path() / "data.bin", "data");
  fs::create_directory(folder.path() / "folder");
  ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  // The link leads to a regular file, so a refusal can come only from the link standing at the
  // path.
  fs::create_symlink("data.bin", folder.path() / "link");
  // No value means that the open succeeds. The last row goes below a regular file, where the
  // system reports ENOTDIR rather than ENOENT; both count as Missing, since nothing stands at that
  // path.
  const std::pair<fs::path, std::optional<OpenFault>> cases[] = {
      {folder.path() / "data.bin", std::nullopt},
      {folder.path() / "link", OpenFault::OtherKind},
      {folder.path() / "folder", OpenFault::OtherKind},
      {folder.path() / "pipe", OpenFault::OtherKind},
      {"/dev/zero", OpenFault::OtherKind},
      {folder.path() / "missing", OpenFault::Missing},
      {folder.path() / "data.bin" / "below", OpenFault::Missing},
  };
  for (const auto& [path, fault] : cases) {
    SCOPED_TRACE(path);
    auto reader = RegularFileReader::open_itself(path);
    // Stops the test on a mismatch, so that `error()` below is read only from a reader that holds
    // an error.
    ASSERT_EQ(reader.has_value(), !fault);
    if (fault) {
      EXPECT_EQ(reader.error().fault, *fault) << reader.error().reason;
    }
  }
  // The same link opens when following is asked for; 4 is the size of "data", the target's
  // content, not of the link.
  EXPECT_EQ(RegularFileReader::open_following(folder.path() / "link")->size_when_opened(), 4u);
}

TEST(OpenFailure, TheSystemsErrorGivesTheKind) {
  using hx::platform::OpenFault;
  // Two errors map to Missing and two to AccessDenied. EIO stands for an error with no kind of its
  // own, which falls to Failed.
  const std::pair<int, OpenFault> cases[] = {
      {ENOENT, OpenFault::Missing},      {ENOTDIR, OpenFault::Missing},
      {EACCES, OpenFault::AccessDenied}, {EPERM, OpenFault::AccessDenied},
      {ELOOP, OpenFault::OtherKind},     {EIO, OpenFault::Failed},
  };
  for (const auto& [error, fault] : cases) {
    const auto failure = hx::platform::linux_files::open_failure_of(error);
    EXPECT_EQ(failure.fault, fault) << error;
    // The reason stays the system's own text for that exact error, so ENOENT and ENOTDIR remain
    // distinguishable although they share a kind.
    EXPECT_EQ(failure.reason, std::error_code(error, std::system_category()).message());
  }
}
