/*
 * Declares the plugin commands as plain functions, with the one that registers them.
 * ManifestArgument and Registry are only forward-declared, so code that builds a manifest argument
 * must include plugin_manifest.h itself. Expected failures come back as text.
 */
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "modules/plugins/plugins_records.h"

namespace hx::ipc {
class Registry;
}

namespace hx::plugins {

struct ManifestArgument;

[[nodiscard]] Plugin install_plugin(const ManifestArgument& manifest);
[[nodiscard]] std::vector<Plugin> get_plugins();
[[nodiscard]] std::expected<bool, std::string> uninstall_plugin(const std::string& plugin_id);
[[nodiscard]] std::expected<Plugin, std::string> toggle_plugin(const std::string& plugin_id,
                                                               bool enabled);
[[nodiscard]] std::expected<PluginInfo, std::string> get_plugin_info(const std::string& plugin_id);

void register_plugins_commands(ipc::Registry& registry);

}  // namespace hx::plugins
