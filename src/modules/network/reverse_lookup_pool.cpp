#include "modules/network/reverse_lookup_pool.h"

#include <exception>
#include <system_error>

#include "platform/reverse_lookup.h"

namespace hx::network {

ReverseLookupPool::ReverseLookupPool(Limits limits) : limits_(limits) {}

ReverseLookupPool::~ReverseLookupPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_queued_.notify_all();
  for (auto& thread : threads_) thread.join();
}

std::optional<std::string> ReverseLookupPool::lookup(const platform::IpAddress& address) {
  const auto deadline = std::chrono::steady_clock::now() + limits_.deadline;
  auto outcome = submit(address, deadline);
  if (!outcome || outcome->wait_until(deadline) != std::future_status::ready) return std::nullopt;
  try {
    return outcome->get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the pool was being destroyed
  }
}

std::size_t ReverseLookupPool::threads_started() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

std::optional<std::future<ReverseLookupPool::Outcome>> ReverseLookupPool::submit(
    const platform::IpAddress& address, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (stopping_) return std::nullopt;
  start_thread_if_needed();
  // Each waiting thread takes one queued job; beyond those, only `waiting` more may queue.
  if (threads_.empty() || queue_.size() >= threads_waiting_ + limits_.waiting) return std::nullopt;
  Job job{address, deadline, {}};
  auto outcome = job.outcome.get_future();
  queue_.push_back(std::move(job));
  lock.unlock();
  job_queued_.notify_one();
  return outcome;
}

// Called with the lock held.
void ReverseLookupPool::start_thread_if_needed() {
  if (queue_.size() < threads_waiting_ || threads_.size() >= limits_.threads) return;
  try {
    threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // The system has no thread to spare: the threads there are will do, and with none the
    // lookup answers no name.
  }
}

void ReverseLookupPool::work() {
  std::unique_lock lock(mutex_);
  ++threads_waiting_;
  while (true) {
    job_queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    --threads_waiting_;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    Outcome name = look_up_before(job);
    // Counted as waiting again before the caller hears the answer, so that its next lookup
    // finds this thread instead of starting another.
    lock.lock();
    ++threads_waiting_;
    lock.unlock();
    job.outcome.set_value(std::move(name));
    lock.lock();
  }
}

ReverseLookupPool::Outcome ReverseLookupPool::look_up_before(const Job& job) {
  if (std::chrono::steady_clock::now() >= job.deadline) return std::nullopt;  // nobody waits
  try {
    return platform::reverse_lookup().name_of(job.address);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

ReverseLookupPool& hostname_lookup_pool() {
  static auto* pool = new ReverseLookupPool(ReverseLookupPool::Limits{});
  return *pool;
}

}  // namespace hx::network
