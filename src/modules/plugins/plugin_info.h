#pragma once
// A plugin's detail: its manifest view and fixed health and usage figures. Nothing is measured,
// since no plugin code ever runs: the figures follow the switch alone.

#include "modules/plugins/plugins_records.h"

namespace hx::plugins {

// The manifest a plugin shows: its own fields, and the same version, entry point
// ("plugins/<id>/main.wasm") and schema for every plugin, since an installed manifest's own
// values are not kept.
[[nodiscard]] PluginManifest manifest_view(const Plugin& plugin);

// The detail of `plugin` as at `now`.
[[nodiscard]] PluginInfo plugin_info(const Plugin& plugin, platform::SystemTime now);

}  // namespace hx::plugins
