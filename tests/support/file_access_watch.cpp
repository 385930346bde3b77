#include "support/file_access_watch.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace hx::test {

FileAccessWatch::FileAccessWatch(const std::filesystem::path& file)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(file.filename().string()) {
  // The kernel merges an event into an identical one queued just before it, so two reads in a
  // row would count as one; the close between them keeps their opens apart.
  constexpr std::uint32_t kEvents = IN_OPEN | IN_CLOSE_NOWRITE | IN_MOVED_TO;
  if (fd_ < 0 || ::inotify_add_watch(fd_, file.parent_path().c_str(), kEvents) < 0)
    ADD_FAILURE() << "cannot watch " << file.parent_path() << ": " << std::strerror(errno);
}

FileAccessWatch::~FileAccessWatch() {
  if (fd_ >= 0) ::close(fd_);
}

FileAccessWatch::Counts FileAccessWatch::take() {
  Counts counts;
  alignas(inotify_event) char buffer[64 * 1024];
  ssize_t length;
  // The events of a call are queued before it returns, so what is queued now is all of them.
  while ((length = ::read(fd_, buffer, sizeof buffer)) > 0) {
    for (char* at = buffer; at < buffer + length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      at += sizeof(inotify_event) + event->len;
      if (event->mask & IN_Q_OVERFLOW) counts.complete = false;
      if (event->len == 0 || name_ != event->name) continue;
      if (event->mask & IN_OPEN) ++counts.opens;
      if (event->mask & IN_MOVED_TO) ++counts.replacements;
    }
  }
  return counts;
}

}  // namespace hx::test
