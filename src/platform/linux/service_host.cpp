// Linux has no service control manager: the host is the foreground process itself, as systemd
// runs a simple service. Stop requests arrive as signals (SIGTERM, SIGINT and SIGHUP are Stop,
// SIGUSR1 is Shutdown), which the dispatcher's thread waits for and hands to the control
// handler; each status report is one line on standard output.

#include "platform/service_host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "platform/replaceable.h"

namespace hx::platform {
namespace {

constexpr std::uint32_t kControlStop = 1;
constexpr std::uint32_t kControlShutdown = 5;
constexpr auto kSignalPoll = std::chrono::milliseconds(100);

std::uint32_t control_for(int signal) {
  return signal == SIGUSR1 ? kControlShutdown : kControlStop;
}

sigset_t control_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&set, signal);
  return set;
}

std::mutex& lock_file_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::string& lock_file_setting() {
  static auto* path = new std::string;
  return *path;
}

// One host per app folder: an advisory lock held for as long as the dispatcher runs. Where none
// can be taken (the app folder cannot be made, or its file system takes no locks) the host runs
// without it and says so on standard error; only another host holding it refuses the start.
class HostLock {
 public:
  [[nodiscard]] static std::expected<HostLock, std::string> take(const std::string& path) {
    if (path.empty()) return HostLock(-1);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return none_taken(fmt::format("cannot open {}: {}", path, std::strerror(errno)));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK)
        return std::unexpected("another service host is already running for this app folder");
      return none_taken(fmt::format("cannot lock {}: {}", path, std::strerror(error)));
    }
    return HostLock(fd);
  }
  HostLock(HostLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;
  HostLock& operator=(HostLock&&) = delete;
  ~HostLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  explicit HostLock(int fd) : fd_(fd) {}
  static HostLock none_taken(const std::string& reason) {
    const std::string line = fmt::format(
        "Warning: No service host lock was taken ({}); a second host on this app folder is not "
        "refused\n",
        reason);
    std::fputs(line.c_str(), stderr);
    return HostLock(-1);
  }
  int fd_;
};

class LinuxServiceHost final : public ServiceManager {
 public:
  std::expected<void, std::string> start_dispatcher(std::u16string_view,
                                                    ServiceEntry entry) override {
    if (!entry) return std::unexpected(std::string(kServiceCallFailed));
    std::string lock_path;
    {
      std::lock_guard lock(lock_file_mutex());
      lock_path = lock_file_setting();
    }
    auto host_lock = HostLock::take(lock_path);
    if (!host_lock) return std::unexpected(std::move(host_lock.error()));

    // Blocked before the service thread starts, so it and every thread it starts inherit the
    // mask and the signals can only be taken here. SIGPIPE would end the process without the
    // stop sequence.
    const sigset_t signals = control_signals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    ::signal(SIGPIPE, SIG_IGN);

    std::atomic<bool> ended{false};
    std::thread service([&] {
      try {
        entry({});
      } catch (...) {
        std::fputs("Service error: the service entry failed unexpectedly\n", stderr);
      }
      forget_handler();
      ended = true;
    });
    wait_for_controls(signals, ended);
    service.join();
    // A stop that came after the service ended must not end the process once unblocked.
    const timespec none{};
    while (sigtimedwait(&signals, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return {};
  }

  std::expected<ServiceStatusHandle, std::string> register_control_handler(
      std::u16string_view, ServiceControlHandler handler, void* context) override {
    if (!handler) return std::unexpected(std::string(kServiceCallFailed));
    std::lock_guard lock(mutex_);
    handler_ = handler;
    context_ = context;
    return ServiceStatusHandle{1};
  }

  std::expected<void, std::string> set_status(ServiceStatusHandle handle,
                                              const ServiceStatusReport& report) override {
    if (handle != 1) return std::unexpected(std::string(kServiceCallFailed));
    const std::string line =
        fmt::format("Service status: {}\n", service_state_name(report.current_state));
    if (std::fputs(line.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
      return std::unexpected(std::string(kServiceCallFailed));
    return {};
  }

 private:
  // The dispatcher's thread: takes the signals as they come, with a short time-out so that it
  // notices the service thread's end. A control that arrives before the handler is registered
  // waits for it.
  void wait_for_controls(const sigset_t& signals, const std::atomic<bool>& ended) {
    const timespec poll{0, std::chrono::nanoseconds(kSignalPoll).count()};
    std::deque<std::uint32_t> pending;
    while (!ended) {
      const int signal = sigtimedwait(&signals, nullptr, &poll);
      if (signal > 0) pending.push_back(control_for(signal));
      deliver(pending);
    }
  }

  // Under the lock, so that the handler's context (which lives in the service thread) cannot
  // end while the handler runs.
  void deliver(std::deque<std::uint32_t>& pending) {
    std::lock_guard lock(mutex_);
    if (!handler_) return;
    while (!pending.empty()) {
      handler_(pending.front(), 0, nullptr, context_);
      pending.pop_front();
    }
  }

  void forget_handler() {
    std::lock_guard lock(mutex_);
    handler_ = nullptr;
    context_ = nullptr;
  }

  std::mutex mutex_;
  ServiceControlHandler handler_ = nullptr;
  void* context_ = nullptr;
};

// Never destroyed: the service thread may still report while the process exits.
Replaceable<ServiceManager>& installed_service_manager() {
  static auto* instance = new Replaceable<ServiceManager>(std::make_shared<LinuxServiceHost>());
  return *instance;
}

}  // namespace

std::string service_state_name(std::uint32_t state) {
  static constexpr const char* kNames[] = {"STOPPED", "START_PENDING",    "STOP_PENDING",
                                           "RUNNING", "CONTINUE_PENDING", "PAUSE_PENDING",
                                           "PAUSED"};
  if (state >= 1 && state <= 7) return kNames[state - 1];
  return fmt::format("UNKNOWN({})", state);
}

ServiceManager& service_manager() {
  return installed_service_manager().get();
}

void set_service_manager(std::shared_ptr<ServiceManager> replacement) {
  installed_service_manager().set(std::move(replacement));
}

void set_service_host_lock_file(std::string path) {
  std::lock_guard lock(lock_file_mutex());
  lock_file_setting() = std::move(path);
}

}  // namespace hx::platform
