#pragma once
// Reverse lookups with a deadline, on a few threads of the worker set (platform/workers.h).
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
  // Lets the threads finish the lookups they are in and waits until they have.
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

  // Held by the pool and by each of its threads.
  struct State {
    explicit State(Limits limits) : limits(limits) {}
    const Limits limits;
    std::mutex mutex;
    std::condition_variable job_queued;
    std::condition_variable thread_ended;
    std::deque<Job> queue;
    std::size_t threads = 0;  // started and not yet ended
    std::size_t threads_waiting = 0;
    bool stopping = false;
  };

  [[nodiscard]] std::optional<std::future<Outcome>> submit(
      const platform::IpAddress& address, std::chrono::steady_clock::time_point deadline);
  void start_thread_if_needed();
  static void work(State& state);
  // The resolver's name for the job's address, or none once its deadline has passed.
  static Outcome look_up_before(const Job& job);

  const std::shared_ptr<State> state_;
};

// The pool of the network monitor's lookups: 4 threads, 4 waiting, 2 seconds. Never destroyed.
ReverseLookupPool& hostname_lookup_pool();

}  // namespace hx::network
