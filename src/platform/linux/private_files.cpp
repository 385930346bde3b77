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

// An open folder of this user, reached without following a link at its last component.
class OwnFolder {
 public:
  explicit OwnFolder(const std::filesystem::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ < 0) {
      // O_DIRECTORY answers "Not a directory" for a link too; the link is the truer reason.
      const int error = errno;
      const bool link = ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
      failure_ = std::strerror(link ? ELOOP : error);
      return;
    }
    if (::fstat(fd_, &st) != 0) {
      failure_ = system_reason();
    } else if (st.st_uid != ::geteuid()) {
      failure_ = std::strerror(EPERM);
    }
  }
  ~OwnFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;

  int fd() const { return fd_; }
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  int fd_;
  std::optional<std::string> failure_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::optional<std::string> make_own_private_folder(const std::filesystem::path& folder) {
  if (folder.has_parent_path()) {
    std::filesystem::path built;
    for (const auto& component : folder.parent_path()) {
      built /= component;
      if (::mkdir(built.c_str(), kPrivateFolder) != 0 && errno != EEXIST) return system_reason();
    }
  }
  if (::mkdir(folder.c_str(), kPrivateFolder) != 0 && errno != EEXIST) return system_reason();
  OwnFolder own(folder);
  if (own.failure()) return own.failure();
  if (::fchmod(own.fd(), kPrivateFolder) != 0) return system_reason();
  return std::nullopt;
}

std::optional<std::string> write_new_private_file(const std::filesystem::path& folder,
                                                  const std::string& name, std::string_view bytes) {
  OwnFolder own(folder);
  if (own.failure()) return own.failure();
  if (::unlinkat(own.fd(), name.c_str(), 0) != 0 && errno != ENOENT) return system_reason();
  const int fd = ::openat(own.fd(), name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
  if (fd < 0) return system_reason();
  std::optional<std::string> failure;
  if (!write_all(fd, bytes)) failure = system_reason();
  if (::close(fd) != 0 && !failure) failure = system_reason();
  if (failure) ::unlinkat(own.fd(), name.c_str(), 0);
  return failure;
}

void remove_own_folder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
  // remove_all removes links as themselves, here and inside the folder.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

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
