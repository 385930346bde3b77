/*
 * Makes folders and files that only their owner can open, writes new files into such folders and
 * removes the folders again. make_own_private_folder and write_new_private_file go through
 * OwnFolder, which opens the folder once and checks its owner, so that later steps act on that
 * same folder. make_private_folder and make_private_file work from the path and tighten what is
 * already there. Failures come back as the system's error text.
 */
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

std::unexpected<std::string> failure_of(int error) {
  return std::unexpected(std::string(std::strerror(error)));
}

// Call it right after the failed call, before anything else can change errno.
std::unexpected<std::string> system_failure() {
  return failure_of(errno);
}

// An open folder of this user, reached without following a link at its last component.
class OwnFolder {
 public:
  // A failure is kept rather than thrown: look at opened() before using fd(), which is -1 when the
  // open failed.
  explicit OwnFolder(const std::filesystem::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ < 0) {
      // O_DIRECTORY answers "Not a directory" for a link too; the link is the truer reason.
      const int error = errno;
      const bool link = ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
      opened_ = failure_of(link ? ELOOP : error);
      return;
    }
    // Asks the descriptor, not the path, so the owner checked is that of the folder later used.
    if (::fstat(fd_, &st) != 0) {
      opened_ = system_failure();
    } else if (st.st_uid != ::geteuid()) {
      opened_ = failure_of(EPERM);
    }
  }
  ~OwnFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;

  int fd() const { return fd_; }
  const std::expected<void, std::string>& opened() const { return opened_; }

 private:
  int fd_;
  std::expected<void, std::string> opened_;
};

// Goes on after short writes: if 4 of 10 bytes are taken, the next round offers the other 6. On
// false, errno holds the reason.
[[nodiscard]] bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    // Without this, a write that takes nothing would loop forever; it sets no errno, so one is
    // supplied.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

// Missing parents are created private too, while existing ones keep their mode.
std::expected<void, std::string> make_own_private_folder(const std::filesystem::path& folder) {
  if (folder.has_parent_path()) {
    std::filesystem::path built;
    for (const auto& component : folder.parent_path()) {
      built /= component;
      if (::mkdir(built.c_str(), kPrivateFolder) != 0 && errno != EEXIST) return system_failure();
    }
  }
  if (::mkdir(folder.c_str(), kPrivateFolder) != 0 && errno != EEXIST) return system_failure();
  OwnFolder own(folder);
  if (!own.opened()) return own.opened();
  // mkdir leaves the mode of an existing folder alone, so it is set here in either case.
  if (::fchmod(own.fd(), kPrivateFolder) != 0) return system_failure();
  return {};
}

// Replaces a file of that name by removing it and creating another, so neither the old mode nor
// descriptors open on the old file reach the new bytes. After a failed write, neither file
// remains.
std::expected<void, std::string> write_new_private_file(const std::filesystem::path& folder,
                                                        const std::string& name,
                                                        std::string_view bytes) {
  OwnFolder own(folder);
  if (!own.opened()) return own.opened();
  if (::unlinkat(own.fd(), name.c_str(), 0) != 0 && errno != ENOENT) return system_failure();
  // O_EXCL makes this fail if the name has reappeared since the removal.
  const int fd = ::openat(own.fd(), name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
  if (fd < 0) return system_failure();
  std::expected<void, std::string> written;
  if (!write_all(fd, bytes)) written = system_failure();
  // close can report a write error that came late; an earlier failure keeps its own reason.
  if (::close(fd) != 0 && written) written = system_failure();
  if (!written) ::unlinkat(own.fd(), name.c_str(), 0);
  return written;
}

void remove_own_folder(const std::filesystem::path& folder) {
  struct stat st {};
  // lstat looks at a link itself, not at its target. A missing folder or one of another user is
  // left alone.
  if (::lstat(folder.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
  // remove_all removes links as themselves, here and inside the folder.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Creates each level in turn: for /a/b it tries /, /a and /a/b, and takes EEXIST as done.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path built;
  for (const auto& component : folder) {
    built /= component;
    if (::mkdir(built.c_str(), kPrivateFolder) != 0 && errno != EEXIST) return system_failure();
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return system_failure();
  // A link is refused here even when it leads to a folder.
  if (!S_ISDIR(st.st_mode)) return failure_of(ENOTDIR);
  if ((st.st_mode & 07777) != kPrivateFolder && ::chmod(folder.c_str(), kPrivateFolder) != 0)
    return system_failure();
  return {};
}

// Without O_TRUNC an existing file keeps its content.
std::expected<void, std::string> make_private_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
  if (fd < 0) return system_failure();
  std::expected<void, std::string> tightened;
  // The mode given to open counts only for a new file; this tightens one that was already there.
  if (::fchmod(fd, kPrivateFile) != 0) tightened = system_failure();
  ::close(fd);
  return tightened;
}

}  // namespace hx::platform
