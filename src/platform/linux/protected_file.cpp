#include "platform/protected_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/descriptor.h"

namespace hx::platform {
namespace {

using linux_files::Descriptor;

// Judged on the file that was opened, so a swap after the check changes nothing.
bool owned_and_unshared(const struct stat& info) {
  const bool owner_trusted = info.st_uid == ::geteuid() || info.st_uid == 0;
  return S_ISREG(info.st_mode) && owner_trusted && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::optional<std::string> read_protected_file(const std::filesystem::path& file,
                                               std::uint64_t max_size) {
  // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !owned_and_unshared(info)) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > max_size) return std::nullopt;
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    // A file that grows while it is read is cut at the limit rather than read without end.
    if (content.size() > max_size) return std::nullopt;
  }
  return content;
}

}  // namespace hx::platform
