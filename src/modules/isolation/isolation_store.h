#pragma once
// The one process-wide store of isolation records. It lives in memory only: a restart forgets
// every sandbox, container, process record and event, and nothing is written anywhere.
//
// One plain mutex guards it, held only to read and change records: ids and times are made before
// it is taken. An operation that records an event releases the lock first: record_isolation_event
// takes it again, and the lock is not re-entrant.

#include <cstddef>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modules/isolation/isolation_records.h"

namespace hx::isolation {

// Records found by id, listed in the order they were added.
template <class R>
class RecordsById {
 public:
  R* find(const std::string& id) {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &records_[it->second];
  }
  const R* find(const std::string& id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &records_[it->second];
  }
  void add(R record) {
    index_.emplace(record.id, records_.size());
    records_.push_back(std::move(record));
  }
  const std::vector<R>& all() const { return records_; }

 private:
  std::vector<R> records_;
  std::unordered_map<std::string, std::size_t> index_;
};

struct IsolationContents {
  std::vector<IsolatedProcess> processes;
  std::vector<IsolationEvent> events;
  RecordsById<Sandbox> sandboxes;
  RecordsById<Container> containers;
  RecordsById<IsolationProfile> profiles;
};

// No sandbox, container, process or event; the built-in profiles.
IsolationContents new_isolation_contents();

class IsolationStore {
 public:
  // Created with the built-in profiles on first use, once, whichever thread comes first.
  static IsolationStore& instance();

  // Runs `use` on the contents under the lock; what it answers must be a copy.
  template <class F>
  auto with(F&& use) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(use)(contents_);
  }

 private:
  IsolationStore() = default;
  friend void reset_isolation_store();

  std::mutex mutex_;
  IsolationContents contents_ = new_isolation_contents();
};

// Appends an event with a new id, the current time and severity "Low". Takes the store lock
// itself: call it only after releasing the lock.
void record_isolation_event(IsolationEventType event_type, std::optional<std::string> sandbox_id,
                            std::optional<std::string> container_id,
                            std::optional<std::string> process_id, std::string description,
                            ipc::Json details = ipc::Json::object());

// The profile of that id, or "Isolation profile <id> not found".
std::expected<const IsolationProfile*, std::string> find_profile(const IsolationContents& contents,
                                                                 const std::string& id);

}  // namespace hx::isolation
