#pragma once
// Being told to stop from outside: SIGINT and SIGTERM on Linux. Libraries may have started
// threads of their own before the program could block the signals in them, so the signals are
// caught by a handler wherever they land, rather than waited for in one thread.

namespace hx::platform {

class StopSignal {
 public:
  // Installs the handlers; one instance at a time.
  StopSignal();
  // Puts the previous handlers back.
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Returns once a stop signal has arrived (also one that came before the call) or wake() was
  // called.
  void wait();
  // Ends wait() from inside the program. Safe from any thread.
  void wake();
};

}  // namespace hx::platform
