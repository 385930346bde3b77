#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hx::platform {
namespace {

constexpr mode_t kPrivateFolder = S_IRWXU;
constexpr mode_t kPrivateFile = S_IRUSR | S_IWUSR;

std::string system_reason() {
  return std::strerror(errno);
}

}  // namespace

std::optional<std::string> make_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path built;
  for (const auto& component : folder) {
    built /= component;
    if (::mkdir(built.c_str(), kPrivateFolder) != 0 && errno != EEXIST) return system_reason();
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return system_reason();
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  if ((st.st_mode & 07777) != kPrivateFolder && ::chmod(folder.c_str(), kPrivateFolder) != 0)
    return system_reason();
  return std::nullopt;
}

std::optional<std::string> make_private_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
  if (fd < 0) return system_reason();
  const bool tightened = ::fchmod(fd, kPrivateFile) == 0;
  std::optional<std::string> failure = tightened ? std::nullopt : std::optional(system_reason());
  ::close(fd);
  return failure;
}

}  // namespace hx::platform
