/*
 * Puts together a plugin's detail from its record, a manifest derived from it and constant sample
 * figures; the result depends on the record and the given time alone.
 */
#include "modules/plugins/plugin_info.h"

namespace hx::plugins {
namespace {

constexpr std::uint64_t kSampleInvocations = 1247;
constexpr std::uint64_t kSampleErrors = 3;
constexpr float kSampleResponseMs = 45.2F;
constexpr std::uint64_t kSampleUptimeSeconds = 3600;

PluginHealth sample_health(const Plugin& plugin, platform::SystemTime now) {
  // The health flag follows the status but the uptime follows the switch, so an enabled plugin
  // with a status other than Active shows as not active with 3,600 seconds of uptime.
  const bool active = plugin.status == PluginStatus::Active;
  return {active, active ? "Plugin is running normally" : "Plugin is not active", now,
          plugin.enabled ? kSampleUptimeSeconds : 0};
}

PluginStats sample_stats(const Plugin& plugin, platform::SystemTime now) {
  if (!plugin.enabled) return {};
  // Widening the float keeps its rounding, so the double is about 45.2000008, not 45.2.
  return {kSampleInvocations, kSampleErrors, static_cast<double>(kSampleResponseMs), now};
}

}  // namespace

PluginManifest manifest_view(const Plugin& plugin) {
  return {plugin.name,        plugin.version,  plugin.description,
          plugin.author,      plugin.homepage, plugin.category,
          plugin.permissions, "0.1.0",         "plugins/" + plugin.id + "/main.wasm",
          std::nullopt};
}

PluginInfo plugin_info(const Plugin& plugin, platform::SystemTime now) {
  return {plugin, manifest_view(plugin), sample_health(plugin, now), sample_stats(plugin, now)};
}

}  // namespace hx::plugins
