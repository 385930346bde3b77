#pragma once
// The slot behind each replaceable process-wide service (the clock, random source and tool runner,
// the management HTTP client): a default instance that tests (or the emulated host) can swap out
// while other threads are using it.

#include <memory>
#include <mutex>
#include <utility>

namespace hx::platform {

template <typename T>
class Replaceable {
 public:
  explicit Replaceable(std::shared_ptr<T> fallback) : fallback_(fallback), current_(fallback) {}

  // Each thread pins what it last read, so an object swapped out under a caller that still holds
  // the returned reference lives until that thread asks again.
  T& get() {
    thread_local std::shared_ptr<T> pinned;
    pinned = load();
    return *pinned;
  }

  std::shared_ptr<T> load() const {
    std::lock_guard lock(mutex_);
    return current_;
  }

  void set(std::shared_ptr<T> replacement) {
    std::shared_ptr<T> previous;
    {
      std::lock_guard lock(mutex_);
      previous = std::exchange(current_, replacement ? std::move(replacement) : fallback_);
    }
    // `previous` is released here, outside the lock, in case its destructor is slow.
  }

 private:
  const std::shared_ptr<T> fallback_;
  mutable std::mutex mutex_;
  std::shared_ptr<T> current_;
};

}  // namespace hx::platform
