/*
 * Implements the plugin commands and binds them to the names and argument keys a page uses. The
 * commands keep no state: they pass the current time where it is needed, ask the registry for a
 * copy or a change, and turn an empty answer into an error text.
 */
#include "modules/plugins/plugins_commands.h"

#include "ipc/bounded.h"
#include "ipc/registry.h"
#include "modules/plugins/plugin_catalog.h"
#include "modules/plugins/plugin_info.h"
#include "modules/plugins/plugin_manifest.h"
#include "modules/plugins/plugin_registry.h"
#include "platform/clock.h"

namespace hx::plugins {
namespace {

constexpr const char* kPluginNotFound = "Plugin not found";

}  // namespace

Plugin install_plugin(const ManifestArgument& manifest) {
  // The caller gets back the record that was stored, including the id that the other commands
  // take.
  auto plugin = plugin_from_manifest(manifest.manifest, platform::clock().now());
  register_plugin(plugin);
  return plugin;
}

std::vector<Plugin> get_plugins() {
  return registered_plugins();
}

std::expected<bool, std::string> uninstall_plugin(const std::string& plugin_id) {
  if (!unregister_plugin(plugin_id)) return std::unexpected(kPluginNotFound);
  // The value is true on success; an unknown id goes out as the error, so false is not returned.
  return true;
}

std::expected<Plugin, std::string> toggle_plugin(const std::string& plugin_id, bool enabled) {
  auto plugin = switch_plugin(plugin_id, enabled, platform::clock().now());
  if (!plugin) return std::unexpected(kPluginNotFound);
  return std::move(*plugin);
}

std::expected<PluginInfo, std::string> get_plugin_info(const std::string& plugin_id) {
  auto plugin = registered_plugin(plugin_id);
  if (!plugin) return std::unexpected(kPluginNotFound);
  return plugin_info(*plugin, platform::clock().now());
}

void register_plugins_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using PluginId = ipc::Bounded<std::string, kMaxManifestTextBytes>;
  // The names in braces are the argument keys, in the order of the lambda's parameters. PluginId
  // limits an id to 4096 bytes as it is decoded.
  registry.add("install_plugin", Mode::Async, {"manifest"},
               [](ManifestArgument manifest) { return install_plugin(manifest); });
  registry.add("get_plugins", Mode::Async, {}, &get_plugins);
  registry.add("uninstall_plugin", Mode::Async, {"pluginId"},
               [](PluginId id) { return uninstall_plugin(id); });
  registry.add("toggle_plugin", Mode::Async, {"pluginId", "enabled"},
               [](PluginId id, bool enabled) { return toggle_plugin(id, enabled); });
  registry.add("get_plugin_info", Mode::Async, {"pluginId"},
               [](PluginId id) { return get_plugin_info(id); });
}

}  // namespace hx::plugins
