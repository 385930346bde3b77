#include "platform/process_image.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "platform/ascii_text.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/open_failure.h"
#include "platform/linux/pidfd.h"
#include "platform/linux/system_info_sources.h"

namespace hx::platform {
namespace {

// The kernel keeps this many bytes of a process's name.
constexpr std::size_t kCommBytes = 15;

OpenFailure gone() {
  return {OpenFault::Missing, "the process has ended"};
}

bool still_runs(int pidfd) {
  pollfd watched{pidfd, POLLIN, 0};
  return ::poll(&watched, 1, 0) == 0;
}

bool named_as(std::uint32_t pid, std::string_view name) {
  const auto text = linux_sources::read_text_file(fmt::format("/proc/{}/stat", pid));
  const auto stat = text ? linux_sources::parse_process_stat(*text) : std::nullopt;
  return stat && !stat->kernel_thread &&
         equal_ignoring_ascii_case(stat->comm, name.substr(0, kCommBytes));
}

}  // namespace

std::expected<RegularFileReader, OpenFailure> open_process_image(std::uint32_t pid,
                                                                 std::string_view name) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return std::unexpected(gone());
  linux_files::Descriptor pinned(linux_files::pidfd_open(pid));
  if (!pinned.valid()) {
    const int error = errno;
    if (error == ESRCH) return std::unexpected(gone());
    return std::unexpected(linux_files::open_failure_of(error));
  }
  // The id was looked up before it was pinned; another process may have taken it since.
  if (!named_as(pid, name)) return std::unexpected(gone());
  auto image = RegularFileReader::open_following(fmt::format("/proc/{}/exe", pid));
  if (!image) {
    if (!still_runs(pinned.get())) return std::unexpected(gone());
    return std::unexpected(std::move(image.error()));
  }
  // Opened while the pinned process still ran: the image is its own.
  if (!still_runs(pinned.get())) return std::unexpected(gone());
  return image;
}

}  // namespace hx::platform
