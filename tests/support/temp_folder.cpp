/*
 * Creates real files and folders for tests and undoes scoped changes in destructors. Destructors
 * pass an error_code to the filesystem calls, so a failed cleanup does not throw. Failures in
 * setup are mostly reported through gtest without stopping the test.
 */
#include "support/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace hx::test {

TempFolder::TempFolder(const std::filesystem::path& base) {
  // mkdtemp replaces the six X characters in this buffer, so path_ is taken from it afterwards.
  std::string pattern = (base / "hx-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedCurrentPath::ScopedCurrentPath(const std::filesystem::path& folder)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder);
}

ScopedCurrentPath::~ScopedCurrentPath() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

void write_file(const std::filesystem::path& file, const std::string& content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << content;
  if (!out) ADD_FAILURE() << "cannot write " << file;
}

void write_sparse_file(const std::filesystem::path& file, const std::string& head,
                       std::uint64_t size) {
  // The head goes first because truncate then extends the file with zeros; a size below
  // head.size() would cut the head short.
  write_file(file, head);
  if (::truncate(file.c_str(), static_cast<off_t>(size)) != 0)
    ADD_FAILURE() << "cannot size " << file;
}

namespace {

bool set_immutable(const std::filesystem::path& file, bool on) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // Only the immutable bit changes; the other flags just read are written back as they were.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace

ScopedImmutable::ScopedImmutable(const std::filesystem::path& file)
    : file_(file), active_(set_immutable(file, true)) {}

// Declare this after the TempFolder holding the file, so the flag is cleared before remove_all
// runs.
ScopedImmutable::~ScopedImmutable() {
  if (active_) set_immutable(file_, false);
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  // The mask drops the file type: 0100644 becomes 0644.
  return st.st_mode & 07777;
}

}  // namespace hx::test
