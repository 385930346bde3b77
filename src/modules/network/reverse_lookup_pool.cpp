#include "modules/network/reverse_lookup_pool.h"

#include <exception>

#include "platform/reverse_lookup.h"
#include "platform/workers.h"

namespace hx::network {

ReverseLookupPool::ReverseLookupPool(Limits limits) : state_(std::make_shared<State>(limits)) {}

ReverseLookupPool::~ReverseLookupPool() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->job_queued.notify_all();
  state_->thread_ended.wait(lock, [this] { return state_->threads == 0; });
}

std::optional<std::string> ReverseLookupPool::lookup(const platform::IpAddress& address) {
  const auto deadline = std::chrono::steady_clock::now() + state_->limits.deadline;
  auto outcome = submit(address, deadline);
  if (!outcome || outcome->wait_until(deadline) != std::future_status::ready) return std::nullopt;
  try {
    return outcome->get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the pool was being destroyed
  }
}

std::size_t ReverseLookupPool::threads_started() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

std::optional<std::future<ReverseLookupPool::Outcome>> ReverseLookupPool::submit(
    const platform::IpAddress& address, std::chrono::steady_clock::time_point deadline) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (s.stopping) return std::nullopt;
  start_thread_if_needed();
  // Each waiting thread takes one queued job; beyond those, only `waiting` more may queue.
  if (s.threads == 0 || s.queue.size() >= s.threads_waiting + s.limits.waiting) return std::nullopt;
  Job job{address, deadline, {}};
  auto outcome = job.outcome.get_future();
  s.queue.push_back(std::move(job));
  lock.unlock();
  s.job_queued.notify_one();
  return outcome;
}

// Called with the lock held.
void ReverseLookupPool::start_thread_if_needed() {
  State& s = *state_;
  if (s.queue.size() < s.threads_waiting || s.threads >= s.limits.threads) return;
  // Counted before it runs, so that the next lookup does not start another for the same job.
  ++s.threads;
  ++s.threads_waiting;
  if (!platform::start_on_worker_thread([state = state_] { work(*state); })) {
    // The system has no thread to spare: the threads there are will do, and with none the
    // lookup answers no name.
    --s.threads;
    --s.threads_waiting;
  }
}

void ReverseLookupPool::work(State& s) {
  std::unique_lock lock(s.mutex);
  while (true) {
    s.job_queued.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
    if (s.stopping) break;
    --s.threads_waiting;
    Job job = std::move(s.queue.front());
    s.queue.pop_front();
    lock.unlock();
    Outcome name = look_up_before(job);
    // Counted as waiting again before the caller hears the answer, so that its next lookup
    // finds this thread instead of starting another.
    lock.lock();
    ++s.threads_waiting;
    lock.unlock();
    job.outcome.set_value(std::move(name));
    lock.lock();
  }
  --s.threads_waiting;
  --s.threads;
  s.thread_ended.notify_all();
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
