#pragma once
// Creating, listing, starting and stopping sandbox and container records: the same checks, texts
// and events for both. Only records change; nothing is started or stopped on the machine.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "modules/isolation/isolation_store.h"

namespace hx::isolation {

// What differs between the kinds: the word of the texts, the event types, what a start sets
// besides the status, and the created event's second detail.
struct KindTexts {
  std::string_view word;
  IsolationEventType created, started, stopped;
  const char* detail_key;
};

template <class R>
struct RecordKind;

template <>
struct RecordKind<Sandbox> {
  static constexpr KindTexts texts{"Sandbox", IsolationEventType::SandboxCreated,
                                   IsolationEventType::SandboxStarted,
                                   IsolationEventType::SandboxStopped, "isolation_level"};
  static constexpr auto records = &IsolationContents::sandboxes;
  static void on_start(Sandbox& sandbox, SystemTime now) { sandbox.last_used = now; }
  static std::string detail(const Sandbox& sandbox) {
    return std::string(ipc::variant_name(sandbox.isolation_level).value_or(""));
  }
};

template <>
struct RecordKind<Container> {
  static constexpr KindTexts texts{"Container", IsolationEventType::ContainerCreated,
                                   IsolationEventType::ContainerStarted,
                                   IsolationEventType::ContainerStopped, "image"};
  static constexpr auto records = &IsolationContents::containers;
  static void on_start(Container&, SystemTime) {}  // a container keeps no last-used time
  static std::string detail(const Container& container) { return container.image; }
};

// An event about the record `id`: sandbox_id or container_id by kind, no process.
template <class R>
void record_kind_event(IsolationEventType type, const std::string& id, std::string description,
                       ipc::Json details = ipc::Json::object()) {
  constexpr bool sandbox = std::is_same_v<R, Sandbox>;
  record_isolation_event(type, sandbox ? std::optional(id) : std::nullopt,
                         sandbox ? std::nullopt : std::optional(id), std::nullopt,
                         std::move(description), std::move(details));
}

// Copies of every record of the kind, in the order they were made.
template <class R>
std::vector<R> list_records() {
  return isolation_store().with(
      [](IsolationContents& contents) { return (contents.*RecordKind<R>::records).all(); });
}

// Changes the record of `id` under the lock when `allowed` holds for its status; then records the
// event with the lock released. Answers the refusal otherwise, changing nothing.
template <class R, class Allowed, class Change>
std::expected<void, std::string> move_record(const std::string& id, IsolationEventType event,
                                             const char* verb, Allowed allowed, Change change,
                                             const char* refusal) {
  using Kind = RecordKind<R>;
  const std::string word(Kind::texts.word);
  auto name = isolation_store().with(
      [&](IsolationContents& contents) -> std::expected<std::string, std::string> {
        R* record = (contents.*Kind::records).find(id);
        if (!record) return std::unexpected(word + " " + id + " not found");
        if (!allowed(record->status)) return std::unexpected(word + " " + id + refusal);
        change(*record);
        return record->name;
      });
  if (!name) return std::unexpected(std::move(name.error()));
  record_kind_event<R>(event, id, word + " '" + *name + "' " + verb);
  return {};
}

// Created or Stopped to Running; a sandbox's last_used becomes now.
template <class R>
std::expected<void, std::string> start_record(const std::string& id) {
  using Status = decltype(R::status);
  using Kind = RecordKind<R>;
  const auto now = platform::clock().now();
  return move_record<R>(
      id, Kind::texts.started, "started",
      [](Status status) { return status == Status::Created || status == Status::Stopped; },
      [&](R& record) {
        record.status = Status::Running;
        Kind::on_start(record, now);
      },
      " is not in a startable state");
}

// Running to Stopped.
template <class R>
std::expected<void, std::string> stop_record(const std::string& id) {
  using Status = decltype(R::status);
  return move_record<R>(
      id, RecordKind<R>::texts.stopped, "stopped",
      [](Status status) { return status == Status::Running; },
      [](R& record) { record.status = Status::Stopped; }, " is not running");
}

// Adds the record that `make` builds from the profile of `profile_id`, then records the created
// event: "<Word> '<name>' created with profile
// '<profile name>'", with "profile_id" before the kind's own detail. Answers the new id.
template <class R, class Make>
std::expected<std::string, std::string> create_record(const std::string& profile_id, Make make) {
  using Kind = RecordKind<R>;
  struct Made {
    std::string id, name, profile_name, detail;
  };
  auto made =
      isolation_store().with([&](IsolationContents& contents) -> std::expected<Made, std::string> {
        auto profile = find_profile(contents, profile_id);
        if (!profile) return std::unexpected(std::move(profile.error()));
        R record = make(**profile);
        Made out{record.id, record.name, (*profile)->name, Kind::detail(record)};
        (contents.*Kind::records).add(std::move(record));
        return out;
      });
  if (!made) return std::unexpected(std::move(made.error()));
  ipc::Json details = ipc::Json::object();
  details["profile_id"] = profile_id;
  details[Kind::texts.detail_key] = made->detail;
  record_kind_event<R>(Kind::texts.created, made->id,
                       std::string(Kind::texts.word) + " '" + made->name +
                           "' created with profile '" + made->profile_name + "'",
                       std::move(details));
  return made->id;
}

}  // namespace hx::isolation
