#pragma once
// The built-in catalogue: five entries for outside security services, each with a new id.

#include <map>
#include <string>

#include "modules/plugins/plugins_records.h"

namespace hx::plugins {

using PluginMap = std::map<std::string, Plugin, std::less<>>;

// The five built-in entries by id, installed at `now`, never toggled.
[[nodiscard]] PluginMap builtin_plugin_catalog(platform::SystemTime now);

// Active goes with enabled, Inactive with disabled.
[[nodiscard]] PluginStatus status_for(bool enabled);

// A new entry: disabled and inactive, with a new id, installed at `now`, no configuration.
[[nodiscard]] Plugin plugin_from_manifest(const PluginManifest& manifest, platform::SystemTime now);

}  // namespace hx::plugins
