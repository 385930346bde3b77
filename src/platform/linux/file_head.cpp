/*
 * Reads the first bytes of a regular file whose size lies between one byte and a given limit. The
 * path version passes through the folder-relative one, which checks kind and size by name, opens,
 * checks the open file again and then reads.
 */
#include "platform/file_head.h"

#include "platform/linux/file_head_at.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hx::platform {
namespace {

// An empty file never fits. The lower bound also keeps a negative size from becoming a huge
// unsigned one.
bool fits(const struct stat& info, std::uint64_t max_size) {
  return S_ISREG(info.st_mode) && info.st_size >= 1 &&
         static_cast<std::uint64_t>(info.st_size) <= max_size;
}

// All or nothing: with count 16 and a file of 10 bytes, the second pread returns 0 and the result
// is nullopt, not a short string.
[[nodiscard]] std::optional<std::string> read_prefix(int fd, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t have = 0;
  while (have < count) {
    ssize_t got = ::pread(fd, bytes.data() + have, count - have, static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    have += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace

std::optional<std::string> read_file_head(const std::filesystem::path& file, std::size_t count,
                                          std::uint64_t max_size) {
  return linux_files::read_file_head_at(AT_FDCWD, file.c_str(), count, max_size);
}

std::optional<std::string> linux_files::read_file_head_at(int at, const char* name,
                                                          std::size_t count,
                                                          std::uint64_t max_size) {
  struct stat info {};
  if (::fstatat(at, name, &info, 0) != 0 || !fits(info, max_size)) return std::nullopt;
  // O_NONBLOCK and the second look at the opened file guard against a swap to a pipe or device
  // between the stat and the open.
  int fd = ::openat(at, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> head;
  if (::fstat(fd, &info) == 0 && fits(info, max_size)) head = read_prefix(fd, count);
  ::close(fd);
  return head;
}

}  // namespace hx::platform
