/*
 * Opens files for reading only if they are regular, and reads them whole up to a limit or piece by
 * piece. The various ways to open differ in whether a final link is followed and how a failure is
 * worded, and they meet in open_at, which checks the kind before and after opening. The reader
 * owns the descriptor and remembers the size seen at opening.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/error_text.h"
#include "platform/linux/open_failure.h"

namespace hx::platform {
namespace {

constexpr const char* kNotRegular = "Not a regular file";
constexpr const char* kTooLarge = "File too large";

std::string kind_refusal(const struct stat& info) {
  return S_ISDIR(info.st_mode) ? system_reason(EISDIR) : kNotRegular;
}

bool holds_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::string::npos;
}

OpenFailure kind_failure(const struct stat& info) {
  // Arises when links are not followed, since otherwise the stat describes the target. ELOOP is
  // what an open with O_NOFOLLOW would report for a link.
  if (S_ISLNK(info.st_mode)) return {OpenFault::OtherKind, system_reason(ELOOP), ELOOP};
  return {OpenFault::OtherKind, kind_refusal(info)};
}

}  // namespace

std::expected<RegularFileReader, std::string> RegularFileReader::open(
    const std::filesystem::path& file) {
  auto reader = open_following(file);
  if (!reader) return std::unexpected(std::move(reader.error().reason));
  return std::move(*reader);
}

std::expected<RegularFileReader, std::string> RegularFileReader::open_numbered(
    const std::filesystem::path& file) {
  auto reader = open_following(file);
  if (reader) return std::move(*reader);
  // A refusal because of the file's kind may carry no system error number, so there is no system
  // text to look up.
  if (reader.error().error == 0) return std::unexpected("not a regular file");
  return std::unexpected(os_error_text(reader.error().error));
}

std::expected<RegularFileReader, OpenFailure> RegularFileReader::open_following(
    const std::filesystem::path& file) {
  // The system would read the path only up to the NUL and open a file nobody named.
  if (holds_nul(file))
    return std::unexpected(OpenFailure{OpenFault::Failed, system_reason(EINVAL), EINVAL});
  return open_at(AT_FDCWD, file.c_str(), true);
}

std::expected<RegularFileReader, OpenFailure> RegularFileReader::open_itself(
    const std::filesystem::path& file) {
  if (holds_nul(file))
    return std::unexpected(OpenFailure{OpenFault::Failed, system_reason(EINVAL), EINVAL});
  return open_at(AT_FDCWD, file.c_str(), false);
}

std::expected<RegularFileReader, OpenFailure> RegularFileReader::open_at(int at, const char* name,
                                                                         bool follow_links) {
  struct stat info {};
  if (::fstatat(at, name, &info, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(linux_files::open_failure_of(errno));
  // Opening some devices acts on them (a tape rewinds), so the kind is checked before the open.
  if (!S_ISREG(info.st_mode)) return std::unexpected(kind_failure(info));
  // O_NONBLOCK and the second look at the opened file guard against a swap to a pipe or device
  // between the stat and the open.
  const int fd = ::openat(
      at, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) return std::unexpected(linux_files::open_failure_of(errno));
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // If fstat failed, info still holds the regular kind found before the open, so a regular kind
    // here means errno is the reason. The failure is built before close, which may change errno.
    const OpenFailure failure =
        S_ISREG(info.st_mode) ? linux_files::open_failure_of(errno) : kind_failure(info);
    ::close(fd);
    return std::unexpected(failure);
  }
  return RegularFileReader(fd, static_cast<std::uint64_t>(info.st_size));
}

RegularFileReader::RegularFileReader(RegularFileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFileReader& RegularFileReader::operator=(RegularFileReader&& other) noexcept {
  // The descriptor held before goes to `other`, which closes it when destroyed.
  std::swap(fd_, other.fd_);
  std::swap(size_, other.size_);
  return *this;
}

RegularFileReader::~RegularFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

// Fills `out` as far as the file allows: a count below its size means the end was reached. Each
// call goes on where the last one stopped.
std::expected<std::size_t, std::string> RegularFileReader::read(std::span<std::byte> out) {
  std::size_t have = 0;
  while (have < out.size()) {
    const ssize_t got = ::read(fd_, out.data() + have, out.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(system_reason(errno));
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  return have;
}

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& file,
                                                          std::uint64_t max_size) {
  auto reader = RegularFileReader::open(file);
  if (!reader) return std::unexpected(std::move(reader.error()));
  // Refuses a file already too large before any buffer is allocated for it.
  if (reader->size_when_opened() > max_size) return std::unexpected(kTooLarge);
  // One byte beyond the limit tells a file that grew since it was opened.
  std::string content(static_cast<std::size_t>(reader->size_when_opened()) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    auto got = reader->read(std::as_writable_bytes(std::span(content).subspan(have)));
    if (!got) return std::unexpected(std::move(got.error()));
    have += *got;
    // Room left over means the end of the file. A file of 10 bytes gets a buffer of 11, and 10
    // bytes read end the loop in the first round.
    if (have < content.size()) break;
    if (content.size() > max_size) return std::unexpected(kTooLarge);
    // The buffer doubles but stops one byte above the limit. With a limit of 100, a full buffer of
    // 61 grows to 101 rather than 122, and if that fills too, the file is too large.
    content.resize(std::min<std::uint64_t>(content.size() * 2, max_size + 1));
  }
  content.resize(have);
  return content;
}

// Links are followed, so a link whose target is gone does not exist here; nor does a path that may
// not be looked up.
bool path_exists(const std::filesystem::path& path) {
  struct stat info {};
  return !holds_nul(path) && ::stat(path.c_str(), &info) == 0;
}

}  // namespace hx::platform
