#include "platform/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/error_text.h"
#include "platform/linux/descriptor.h"

namespace hx::platform {
std::expected<std::string, std::string> read_small_file(const std::filesystem::path& file,
                                                        std::uint64_t max_size) {
  // The system would read the path only up to the NUL, and so another file.
  if (file.native().find('\0') != std::string::npos)
    return std::unexpected("file name contained an unexpected NUL byte");
  // Looked at before opening, so that opening a pipe or a device has no effect.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected("not a regular file");
  linux_files::Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected("not a regular file");
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(os_error_text(errno));
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
    if (content.size() > max_size)
      return std::unexpected(fmt::format("the file is larger than {} bytes", max_size));
  }
}

}  // namespace hx::platform
