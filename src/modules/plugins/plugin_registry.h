#pragma once
// The process-wide plugin registry: the built-in catalogue, made on the first use by any plugin
// command (exactly once, however many arrive together), and what was installed since. Memory
// only: a new process starts again from the catalogue with new ids.
//
// A core::Guarded store: listing and looking up read beside each other, changes hold its lock
// alone. No other lock is taken while it is held, and nothing waits under it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/plugins/plugins_records.h"

namespace hx::plugins {

// Copies of every entry, in no particular order.
[[nodiscard]] std::vector<Plugin> registered_plugins();
// A copy of one entry; none for an unknown id.
[[nodiscard]] std::optional<Plugin> registered_plugin(std::string_view id);
// Adds `plugin` under its id; past 10,000 entries the oldest is dropped.
void register_plugin(const Plugin& plugin);
// Removes an entry; false when there was none.
[[nodiscard]] bool unregister_plugin(std::string_view id);
// Sets `enabled`, the status that goes with it and `updated_at` to `now` (also when `enabled`
// does not change); the changed entry, or none for an unknown id.
[[nodiscard]] std::optional<Plugin> switch_plugin(std::string_view id, bool enabled,
                                                  platform::SystemTime now);

}  // namespace hx::plugins
