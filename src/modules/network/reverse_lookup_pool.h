#pragma once
// Reverse lookups with a deadline, on a small pool of threads that the module owns.
//
// A lookup waits at most until its deadline. One that finds every thread busy and the queue
// full, or whose thread cannot be started, answers no name at once. A lookup past its deadline
// keeps its thread until the resolver returns, so a slow resolver can occupy the pool, but never
// more threads than the pool has: nothing is left running beyond it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ip_address.h"

namespace hx::network {

class ReverseLookupPool {
 public:
  struct Limits {
    std::size_t threads = 4;
    std::size_t waiting = 4;  // lookups that may queue while every thread is busy
    std::chrono::milliseconds deadline{2000};
  };

  explicit ReverseLookupPool(Limits limits);
  // Lets the threads finish the lookups they are in and joins them.
  ~ReverseLookupPool();
  ReverseLookupPool(const ReverseLookupPool&) = delete;
  ReverseLookupPool& operator=(const ReverseLookupPool&) = delete;

  // What platform::reverse_lookup() names the address, if it answers before the deadline.
  [[nodiscard]] std::optional<std::string> lookup(const platform::IpAddress& address);

  std::size_t threads_started() const;

 private:
  using Outcome = std::optional<std::string>;
  struct Job {
    platform::IpAddress address;
    std::chrono::steady_clock::time_point deadline;
    std::promise<Outcome> outcome;
  };

  [[nodiscard]] std::optional<std::future<Outcome>> submit(
      const platform::IpAddress& address, std::chrono::steady_clock::time_point deadline);
  void start_thread_if_needed();
  void work();
  // The resolver's name for the job's address, or none once its deadline has passed.
  static Outcome look_up_before(const Job& job);

  const Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable job_queued_;
  std::deque<Job> queue_;
  std::vector<std::thread> threads_;
  std::size_t threads_waiting_ = 0;
  bool stopping_ = false;
};

// The pool of the network monitor's lookups: 4 threads, 4 waiting, 2 seconds. Never destroyed.
ReverseLookupPool& hostname_lookup_pool();

}  // namespace hx::network
