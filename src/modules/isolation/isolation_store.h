#pragma once
// The one process-wide store of isolation records. It lives in memory only: a restart forgets
// every sandbox, container, process record and event, and nothing is written anywhere. Of each
// kind it keeps the newest kMaxKeptRecords.
//
// Its one lock is held only to read and change records: ids and times are made before it is
// taken. An operation that records an event releases the lock first: record_isolation_event
// takes it again, and the lock is not re-entrant.

#include <cstddef>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/state/guarded.h"
#include "modules/isolation/isolation_records.h"

namespace hx::isolation {

// How many of each kind of record the store keeps: sandboxes, containers, isolated processes and
// events each. Past it the oldest goes, so no sequence of commands grows the store without end.
inline constexpr std::size_t kMaxKeptRecords = 10'000;

// Appends `item`, dropping the oldest items beyond kMaxKeptRecords.
template <class T>
void keep_newest(std::deque<T>& list, T item) {
  list.push_back(std::move(item));
  while (list.size() > kMaxKeptRecords) list.pop_front();
}

// Records found by id, listed in the order they were added; the newest kMaxKeptRecords are kept.
template <class R>
class RecordsById {
 public:
  R* find(const std::string& id) {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &records_[it->second - dropped_];
  }
  const R* find(const std::string& id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &records_[it->second - dropped_];
  }
  void add(R record) {
    index_.emplace(record.id, dropped_ + records_.size());
    records_.push_back(std::move(record));
    while (records_.size() > kMaxKeptRecords) {
      index_.erase(records_.front().id);
      records_.pop_front();
      ++dropped_;
    }
  }
  std::vector<R> all() const { return {records_.begin(), records_.end()}; }
  std::size_t size() const { return records_.size(); }
  const std::deque<R>& records() const { return records_; }

 private:
  std::deque<R> records_;
  std::unordered_map<std::string, std::size_t> index_;  // the record's place among all ever added
  std::size_t dropped_ = 0;
};

struct IsolationContents {
  std::deque<IsolatedProcess> processes;
  std::deque<IsolationEvent> events;
  RecordsById<Sandbox> sandboxes;
  RecordsById<Container> containers;
  RecordsById<IsolationProfile> profiles;
};

// No sandbox, container, process or event; the built-in profiles.
IsolationContents new_isolation_contents();

// The store, made with the built-in profiles on first use, once, whichever thread comes first.
core::Guarded<IsolationContents>& isolation_store();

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
