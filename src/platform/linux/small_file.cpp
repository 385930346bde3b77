#include "platform/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace hx::platform {
namespace {

std::string os_error_text(int error) {
  return fmt::format("{} (os error {})", std::error_code(error, std::system_category()).message(),
                     error);
}

class OpenFile {
 public:
  explicit OpenFile(const std::filesystem::path& file)
      : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::string, std::string> read_small_file(const std::filesystem::path& file,
                                                        std::uint64_t max_size) {
  // The system would read the path only up to the NUL, and so another file.
  if (file.native().find('\0') != std::string::npos)
    return std::unexpected("file name contained an unexpected NUL byte");
  // Looked at before opening, so that opening a pipe or a device has no effect.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected("not a regular file");
  OpenFile open(file);
  if (open.fd() < 0) return std::unexpected(os_error_text(errno));
  if (::fstat(open.fd(), &info) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected("not a regular file");
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(open.fd(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(os_error_text(errno));
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
    if (content.size() > max_size)
      return std::unexpected(fmt::format("the file is larger than {} bytes", max_size));
  }
}

}  // namespace hx::platform
