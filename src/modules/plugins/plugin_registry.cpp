/*
 * Keeps the plugins in one guarded store, a map by id with a list of ids in order beside it, and
 * hands out copies so that callers hold nothing inside it. Lookups run through read and changes
 * through with, each as one step under the store's lock.
 */
#include "modules/plugins/plugin_registry.h"

#include "core/state/guarded.h"
#include "core/state/newest_by_id.h"
#include "modules/plugins/plugin_catalog.h"
#include "platform/clock.h"

namespace hx::plugins {
namespace {

// Each install adds an entry, so past this many the oldest go, built-ins first.
constexpr std::size_t kMaxPlugins = 10'000;

using PluginEntries = core::NewestById<Plugin>;

PluginEntries builtin_entries() {
  PluginEntries entries{builtin_plugin_catalog(platform::clock().now()), {}};
  // The map has no age order, so its iteration order decides which built-in counts as oldest.
  for (const auto& [id, plugin] : entries.values) entries.order.push_back(id);
  return entries;
}

// Made on the first use by any plugin command: concurrent first users find it made once.
core::Guarded<PluginEntries>& plugin_registry() {
  // Allocated once and never deleted, so the reference also stays valid while static objects are
  // destroyed at exit.
  static auto* registry = new core::Guarded<PluginEntries>(builtin_entries);
  return *registry;
}

}  // namespace

std::vector<Plugin> registered_plugins() {
  return plugin_registry().read([](const PluginEntries& entries) {
    const PluginMap& plugins = entries.values;
    std::vector<Plugin> copies;
    copies.reserve(plugins.size());
    for (const auto& [id, plugin] : plugins) copies.push_back(plugin);
    return copies;
  });
}

std::optional<Plugin> registered_plugin(std::string_view id) {
  return plugin_registry().read([id](const PluginEntries& entries) -> std::optional<Plugin> {
    auto found = entries.values.find(id);
    if (found == entries.values.end()) return std::nullopt;
    return found->second;
  });
}

void register_plugin(const Plugin& plugin) {
  plugin_registry().with(
      [&plugin](PluginEntries& entries) { entries.put(plugin.id, plugin, kMaxPlugins); });
}

bool unregister_plugin(std::string_view id) {
  return plugin_registry().with([id](PluginEntries& entries) { return entries.erase(id); });
}

std::optional<Plugin> switch_plugin(std::string_view id, bool enabled, platform::SystemTime now) {
  // Finding and changing the entry share one locked step, so an uninstall cannot come between them
  // and a reader cannot see `enabled` without its matching status.
  return plugin_registry().with([&](PluginEntries& entries) -> std::optional<Plugin> {
    auto found = entries.values.find(id);
    if (found == entries.values.end()) return std::nullopt;
    auto& plugin = found->second;
    plugin.enabled = enabled;
    plugin.status = status_for(enabled);
    plugin.updated_at = now;
    return plugin;
  });
}

void reset_plugin_registry() {
  plugin_registry().reset();
}

}  // namespace hx::plugins
