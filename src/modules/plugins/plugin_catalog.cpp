/*
 * Makes plugin records from two sources: a table of entries built into the program, and a manifest
 * the caller supplies. Table rows hold text views and unparsed JSON; the conversion copies the
 * texts, parses the configuration and assigns a fresh id, which also becomes the map key. No state
 * is kept here, so two calls for the catalogue give the same entries under different ids.
 */
#include "modules/plugins/plugin_catalog.h"

#include <string_view>
#include <utility>

#include "core/text/uuid.h"

namespace hx::plugins {
namespace {

// One row of the table. Its views point at string literals, which last as long as the process, so
// rows can be copied freely.
struct CatalogEntry {
  std::string_view name;
  std::string_view version;
  std::string_view description;
  std::string_view author;
  std::string_view homepage;  // empty: none
  PluginCategory category;
  bool enabled;
  std::vector<PluginPermission> permissions;
  std::string_view config;  // JSON text
};

Plugin catalog_entry_plugin(const CatalogEntry& entry, platform::SystemTime now) {
  auto config = ipc::Json::parse(entry.config);
  std::optional<std::string> homepage;
  // An empty homepage becomes no value, not an empty text, so readers can tell that there is none;
  // "pfSense Sync" is such a row.
  if (!entry.homepage.empty()) homepage = std::string(entry.homepage);
  // The fields are matched by position. Neighbouring texts have the same type, so swapping two of
  // them would still compile and mix up the record.
  return Plugin{core::new_uuid_string(),
                std::string(entry.name),
                std::string(entry.version),
                std::string(entry.description),
                std::string(entry.author),
                std::move(homepage),
                entry.category,
                entry.enabled,
                now,
                std::nullopt,
                entry.permissions,
                std::move(config),
                status_for(entry.enabled)};
}

std::vector<CatalogEntry> catalog_entries() {
  using C = PluginCategory;
  using P = PluginPermission;
  return {
      {"VirusTotal Scanner",
       "1.2.0",
       "Scan files and URLs against 70+ antivirus engines using VirusTotal API",
       "Halvorix Labs",
       "https://www.virustotal.com/",
       C::Scanner,
       true,
       {P::FileSystemRead, P::NetworkAccess},
       R"({"api_key": "", "auto_scan": true})"},
      {"Shodan Network Intel",
       "2.0.1",
       "Lookup IP addresses and domains against Shodan's database of internet-connected devices",
       "Halvorix Labs",
       "https://www.shodan.io/",
       C::ThreatIntelligence,
       false,
       {P::NetworkAccess},
       R"({"api_key": ""})"},
      {"Breach Monitor",
       "1.0.0",
       "Check if your email addresses have been compromised in data breaches using HIBP",
       "Halvorix Labs",
       "https://haveibeenpwned.com/",
       C::DataProtection,
       true,
       {P::NetworkAccess, P::NotificationSend},
       "{}"},
      {"YubiKey Auth",
       "1.1.0",
       "Hardware security key authentication for sensitive operations",
       "Halvorix Labs",
       "https://www.yubico.com/",
       C::Authentication,
       false,
       {P::SystemInfo},
       "{}"},
      {"pfSense Sync",
       "0.9.0",
       "Synchronize firewall rules with pfSense and OPNsense routers",
       "Community",
       "",
       C::Firewall,
       false,
       {P::NetworkAccess, P::SettingsModify},
       R"({"router_ip": "", "api_token": ""})"},
  };
}

}  // namespace

PluginStatus status_for(bool enabled) {
  return enabled ? PluginStatus::Active : PluginStatus::Inactive;
}

PluginMap builtin_plugin_catalog(platform::SystemTime now) {
  PluginMap plugins;
  for (const auto& entry : catalog_entries()) {
    auto plugin = catalog_entry_plugin(entry, now);
    // The id serves as key and stays in the record, so it is copied before the record is moved
    // into the map.
    auto id = plugin.id;
    plugins.emplace(std::move(id), std::move(plugin));
  }
  return plugins;
}

Plugin plugin_from_manifest(const PluginManifest& manifest, platform::SystemTime now) {
  // Disabled and Inactive are set together, the same pairing status_for(false) gives, and must
  // change together. The configuration starts as an empty JSON object, not as null.
  return Plugin{core::new_uuid_string(),
                manifest.name,
                manifest.version,
                manifest.description,
                manifest.author,
                manifest.homepage,
                manifest.category,
                false,
                now,
                std::nullopt,
                manifest.permissions,
                ipc::Json::object(),
                PluginStatus::Inactive};
}

}  // namespace hx::plugins
