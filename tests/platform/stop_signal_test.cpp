// Being told to stop: a signal that lands on any thread, one that came before the wait, and a
// wake from inside the program.

#include "platform/stop_signal.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <thread>

namespace hx::platform {
namespace {

TEST(StopSignal, ASignalThatCameBeforeTheWaitIsNotLost) {
  for (int signal : {SIGTERM, SIGINT}) {
    StopSignal stop;
    ASSERT_EQ(::raise(signal), 0);
    stop.wait();  // a lost signal would hang here
  }
}

TEST(StopSignal, ASignalOnAnotherThreadEndsTheWait) {
  StopSignal stop;
  // Delivered to a thread that neither blocks nor waits for it, as a library's own thread would.
  std::thread other([] { ::pthread_kill(::pthread_self(), SIGTERM); });
  stop.wait();
  other.join();
}

TEST(StopSignal, WakeEndsTheWaitAndTheHandlersGoBackAfterwards) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    StopSignal stop;
    std::thread waker([&] { stop.wake(); });
    stop.wait();
    waker.join();
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace hx::platform
