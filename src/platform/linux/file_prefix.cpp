#include "platform/file_prefix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace hx::platform {
namespace {

// Reads on from the end of `bytes` until it holds `size` bytes or the file ends; false on a read
// error. The new room is not cleared first: the read fills it, and what it does not fill is cut.
[[nodiscard]] bool fill(int fd, std::string& bytes, std::size_t size) {
  bool failed = false;
  const std::size_t kept = bytes.size();
  bytes.resize_and_overwrite(size, [&](char* data, std::size_t room) {
    std::size_t have = kept;
    while (have < room) {
      const ssize_t got = ::read(fd, data + have, room - have);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        failed = got < 0;
        break;
      }
      have += static_cast<std::size_t>(got);
    }
    return have;
  });
  return !failed;
}

[[nodiscard]] bool read_up_to(int fd, std::uint64_t expected, std::size_t limit,
                              std::string& bytes) {
  // The size is only a hint for the buffer: the file may grow or shrink while it is read.
  std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(expected, limit));
  for (;;) {
    if (!fill(fd, bytes, size)) return false;
    if (bytes.size() < size || size >= limit) return true;
    size = std::min(limit, std::max<std::size_t>(size * 2, 65536));
  }
}

}  // namespace

bool read_file_prefix_into(std::string_view path, std::size_t limit, std::string& bytes) {
  bytes.clear();
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  const std::string name(path);
  // Only a regular file is opened at all, since opening a device can itself act; the second
  // look, at the opened descriptor, covers a swap between the two.
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  const bool read =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      read_up_to(fd, static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)), limit, bytes);
  ::close(fd);
  if (!read) bytes.clear();
  return read;
}

std::optional<std::string> read_file_prefix(std::string_view path, std::size_t limit) {
  std::string bytes;
  if (!read_file_prefix_into(path, limit, bytes)) return std::nullopt;
  return bytes;
}

}  // namespace hx::platform
