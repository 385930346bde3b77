#include "platform/file_prefix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace hx::platform {
namespace {

[[nodiscard]] std::optional<std::string> read_up_to(int fd, std::uint64_t expected,
                                                    std::size_t limit) {
  // The size is only a hint for the buffer: the file may grow or shrink while it is read.
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(expected, limit)), '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (have >= limit) break;
      bytes.resize(std::min(limit, std::max<std::size_t>(have * 2, 65536)));
    }
    const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace

std::optional<std::string> read_file_prefix(std::string_view path, std::size_t limit) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string name(path);
  // Only a regular file is opened at all, since opening a device can itself act; the second
  // look, at the opened descriptor, covers a swap between the two.
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    bytes = read_up_to(fd, static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)), limit);
  ::close(fd);
  return bytes;
}

}  // namespace hx::platform
