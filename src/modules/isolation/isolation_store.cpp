/*
 * Builds the isolation store and does the small operations on it that other code of the module
 * shares. Callers reach the records through the guarded object; find_profile instead works on
 * contents the caller has already locked, while record_isolation_event takes the lock itself.
 */
#include "modules/isolation/isolation_store.h"

#include "core/text/uuid.h"
#include "modules/isolation/builtin_profiles.h"

namespace hx::isolation {
IsolationContents new_isolation_contents() {
  IsolationContents contents;
  for (auto& profile : builtin_isolation_profiles()) contents.profiles.add(std::move(profile));
  return contents;
}

core::Guarded<IsolationContents>& isolation_store() {
  // Made with new and never deleted, so it stays usable while other statics are destroyed at exit.
  static auto* store = new core::Guarded<IsolationContents>(new_isolation_contents);
  return *store;
}

void reset_isolation_store() {
  isolation_store().reset();
}

void record_isolation_event(IsolationEventType event_type, std::optional<std::string> sandbox_id,
                            std::optional<std::string> container_id,
                            std::optional<std::string> process_id, std::string description,
                            ipc::Json details) {
  IsolationEvent event{.id = core::new_uuid_string(),
                       .timestamp = platform::clock().now(),
                       .event_type = event_type,
                       .sandbox_id = std::move(sandbox_id),
                       .container_id = std::move(container_id),
                       .process_id = std::move(process_id),
                       .description = std::move(description),
                       .severity = "Low",
                       .details = std::move(details)};
  // The time was read before this lock, so two threads may append in the opposite order to their
  // timestamps.
  isolation_store().with(
      [&](IsolationContents& contents) { keep_newest(contents.events, std::move(event)); });
}

std::expected<const IsolationProfile*, std::string> find_profile(const IsolationContents& contents,
                                                                 const std::string& id) {
  // Points into `contents`: use it only while the lock is held, and copy what is needed
  // afterwards, as create_record does with the profile's name.
  if (const auto* profile = contents.profiles.find(id)) return profile;
  return std::unexpected("Isolation profile " + id + " not found");
}

}  // namespace hx::isolation
