/*
 * Replaces a file in one step: the bytes go to a temporary file beside the target, and a rename
 * then puts them under the target's name, so a reader finds the old content or the new, not a
 * half-written mix. create opens the temporary, write appends to it as often as needed, and commit
 * sets the mode, flushes, closes and renames. While fd_ is 0 or more the writer owns the
 * descriptor and the temporary name; -1 means nothing is left to clean up. A writer dropped before
 * commit removes its temporary.
 */
#include "platform/file_write.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/linux/descriptor.h"

namespace hx::platform {
namespace {

// An error of 0 would be described as a success, so it is reported as an I/O error.
std::string reason(int error) {
  return std::strerror(error != 0 ? error : EIO);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write that takes nothing sets no errno, and trying again could loop forever.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    // A write may take only part: with 4 of 10 bytes taken, the next round offers the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A rename is only lasting once the folder that holds the new name is on disk too.
void sync_folder_of(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  linux_files::Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

std::expected<AtomicFileWriter, std::string> AtomicFileWriter::create(
    const std::filesystem::path& target, unsigned mode, ReplacedFileMode replaced) {
  // An empty name would put the unfinished file in the working folder, then fail anyway.
  if (target.empty()) return std::unexpected(reason(ENOENT));
  // System calls stop at the first NUL, so "a\0b" would replace the file "a".
  if (target.native().find('\0') != std::string::npos) return std::unexpected(reason(EINVAL));
  // The same folder keeps the later rename within one file system; mkostemp overwrites the six X
  // characters in this string.
  std::string name = target.native() + ".XXXXXX";
  // mkostemp creates the name exclusively (O_EXCL) and owner-only, so a planted file or link is
  // never opened and nobody else can read what is written before it is complete.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(reason(errno));
  return AtomicFileWriter(fd, std::move(name), target, mode, replaced);
}

AtomicFileWriter::AtomicFileWriter(int fd, std::filesystem::path temporary,
                                   std::filesystem::path target, unsigned mode,
                                   ReplacedFileMode replaced)
    : fd_(fd),
      temporary_(std::move(temporary)),
      target_(std::move(target)),
      mode_(mode),
      replaced_(replaced) {}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      mode_(other.mode_),
      replaced_(other.replaced_) {}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
  if (this != &other) {
    // Must come before temporary_ is overwritten, or the unfinished file held so far would stay on
    // disk.
    discard();
    fd_ = std::exchange(other.fd_, -1);
    temporary_ = std::move(other.temporary_);
    target_ = std::move(other.target_);
    mode_ = other.mode_;
    replaced_ = other.replaced_;
  }
  return *this;
}

AtomicFileWriter::~AtomicFileWriter() {
  discard();
}

void AtomicFileWriter::discard() {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
  ::unlink(temporary_.c_str());
}

std::expected<void, std::string> AtomicFileWriter::write(std::string_view bytes) {
  if (fd_ < 0) return std::unexpected(reason(EBADF));
  if (!write_all(fd_, bytes)) return std::unexpected(reason(errno));
  return {};
}

std::expected<void, std::string> AtomicFileWriter::commit() {
  if (fd_ < 0) return std::unexpected(reason(EBADF));
  struct stat existing {};
  const bool keep = replaced_ == ReplacedFileMode::Kept && ::stat(target_.c_str(), &existing) == 0;
  // The mask drops the file type and keeps the permission and set-ID bits: 0100644 becomes 0644.
  const mode_t mode = keep ? (existing.st_mode & 07777) : static_cast<mode_t>(mode_);
  // fsync comes before the rename, so that a crash cannot leave the target's name on content that
  // never reached the disk.
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) {
    const int error = errno;
    discard();
    return std::unexpected(reason(error));
  }
  // With fd_ at -1 the destructor neither closes again nor unlinks, so a failure below removes the
  // temporary itself.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    return std::unexpected(reason(error));
  }
  sync_folder_of(target_);
  return {};
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes,
                                                       unsigned new_file_mode,
                                                       ReplacedFileMode replaced) {
  auto writer = AtomicFileWriter::create(target, new_file_mode, replaced);
  if (!writer) return std::unexpected(std::move(writer.error()));
  if (auto written = writer->write(bytes); !written) return written;
  return writer->commit();
}

}  // namespace hx::platform
