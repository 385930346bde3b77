#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace hx::platform {
namespace {

std::unexpected<FileReadError> system_failure(int error) {
  return std::unexpected(
      FileReadError{FileReadFault::System,
                    fmt::format("{} (os error {})",
                                std::error_code(error, std::system_category()).message(), error)});
}

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::string, FileReadError> read_whole_file(const std::filesystem::path& file,
                                                          std::uint64_t max_size) {
  // O_NONBLOCK keeps the open of a pipe from waiting for a writer; the opened file is then
  // looked at before a byte is read.
  OpenFile opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (opened.get() < 0) return system_failure(errno);
  struct stat info {};
  if (::fstat(opened.get(), &info) != 0) return system_failure(errno);
  if (S_ISDIR(info.st_mode)) return system_failure(EISDIR);
  if (!S_ISREG(info.st_mode))
    return std::unexpected(FileReadError{FileReadFault::NotRegular, "not a regular file"});
  const auto too_large = [] {
    return std::unexpected(FileReadError{FileReadFault::TooLarge, "the file is too large"});
  };
  if (static_cast<std::uint64_t>(info.st_size) > max_size) return too_large();
  // The file may grow after the look: reading stops one byte past the limit.
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(opened.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_failure(errno);
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > max_size) return too_large();
  }
  return bytes;
}

}  // namespace hx::platform
