/*
 * Turns SIGINT and SIGTERM into a byte in a pipe, so that wait() returns from one blocking read
 * whether a signal or wake() asked for the stop. The pipe and the saved handlers are process-wide,
 * so one StopSignal may exist at a time.
 */
#include "platform/stop_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace hx::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

// Written by the handler, which may only make async-signal-safe calls.
int wake_pipe[2] = {-1, -1};
struct sigaction previous[2];

void note_stop(int) {
  // write() may change errno under the code that the signal interrupted.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] auto ignored = ::write(wake_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

StopSignal::StopSignal() {
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("cannot make the stop signal's pipe");
  struct sigaction action {};
  action.sa_handler = note_stop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &action, &previous[i]);
}

StopSignal::~StopSignal() {
  // The old handlers return before the pipe closes, so note_stop cannot write to a closed
  // descriptor.
  for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
  ::close(wake_pipe[0]);
  ::close(wake_pipe[1]);
  wake_pipe[0] = wake_pipe[1] = -1;
}

void StopSignal::wait() {
  // Only the read end becomes blocking; the handler's end must never stall on a full pipe.
  const int flags = ::fcntl(wake_pipe[0], F_GETFL);
  ::fcntl(wake_pipe[0], F_SETFL, flags & ~O_NONBLOCK);
  char byte = 0;
  while (::read(wake_pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

void StopSignal::wake() {
  note_stop(0);
}

}  // namespace hx::platform
