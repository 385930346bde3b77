// Plugin records as they are read and written: the enumerations' spellings, the manifest in both
// forms with its refusals and size bounds, and the written form of a plugin and its figures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipc/encode.h"
#include "modules/plugins/plugin_catalog.h"
#include "modules/plugins/plugin_info.h"
#include "modules/plugins/plugin_manifest.h"
#include "support/enum_spellings.h"

namespace hx::plugins {
namespace {

using ipc::Json;

// A complete manifest with all ten fields, which the other tests vary. The members stand in the
// order of the manifest's fields, and array_manifest depends on that.
Json object_manifest() {
  return {{"name", "Scanner One"},
          {"version", "1.0"},
          {"description", "Scans"},
          {"author", "Someone"},
          {"homepage", "https://example.org/"},
          {"category", "scanner"},
          {"permissions", {"file_system_read", "network_access"}},
          {"min_app_version", "0.1.0"},
          {"entry_point", "main.wasm"},
          {"config_schema", {{"type", "object"}}}};
}

// The array form has no keys: each value is known by its position. The values are taken in the
// order of object_manifest, so moving a member there would break this form.
Json array_manifest() {
  // Kept in a named variable because items() refers to the object it was called on, which must
  // outlive the loop.
  const Json manifest = object_manifest();
  Json items = Json::array();
  for (const auto& [key, value] : manifest.items()) items.push_back(value);
  return items;
}

// Takes the manifest by value, so the caller's copy keeps the member.
Json without(Json manifest, const std::string& key) {
  manifest.erase(key);
  return manifest;
}

// Replaces the member, or adds it if there is none, in a copy of the manifest.
Json with(Json manifest, const std::string& key, Json value) {
  manifest[key] = std::move(value);
  return manifest;
}

// The lists are in the order in which the refusal messages name the variants, so a new variant has
// to be added here and to the messages expected further down.
TEST(PluginEnumerations, ReadAndWriteTheirExactSpellings) {
  using test::expect_spellings;
  expect_spellings<PluginCategory>({"scanner", "firewall", "encryption", "network_monitor",
                                    "vulnerability_scanner", "threat_intelligence",
                                    "data_protection", "authentication", "reporting", "integration",
                                    "other"});
  expect_spellings<PluginPermission>({"file_system_read", "file_system_write", "network_access",
                                      "system_info", "process_list", "registry_access",
                                      "admin_privileges", "notification_send", "settings_modify"});
  expect_spellings<PluginStatus>({"active", "inactive", "error", "updating", "installing"});
  // A variant may also come as an object whose single key names it. The key is compared with its
  // case, so this fails as an unknown variant and not as a wrong type.
  auto wrong = ipc::decode<PluginCategory>(Json::parse(R"({"Scanner": null})"));
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().starts_with("unknown variant `Scanner`, expected one of `scanner`"));
}

// Both forms must encode back to the same object, which shows that no field was lost or put in the
// wrong place.
TEST(PluginManifestReading, ObjectAndArrayFormsReadAlike) {
  auto from_object = read_plugin_manifest(object_manifest());
  auto from_array = read_plugin_manifest(array_manifest());
  ASSERT_TRUE(from_object) << from_object.error();
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(ipc::encode(*from_object), object_manifest());
  EXPECT_EQ(ipc::encode(*from_array), object_manifest());

  const Json manifest = object_manifest();
  // An unknown member is put first and must be ignored. Leaving out homepage and config_schema is
  // allowed and reads as no value, while a missing entry_point is refused in the next test.
  Json shuffled = Json::object({{"unknown", 1}});
  for (const auto& [key, value] : manifest.items()) shuffled[key] = value;
  shuffled.erase("homepage");
  shuffled.erase("config_schema");
  auto optional_left_out = read_plugin_manifest(shuffled);
  ASSERT_TRUE(optional_left_out) << optional_left_out.error();
  EXPECT_EQ(optional_left_out->homepage, std::nullopt);
  EXPECT_EQ(optional_left_out->config_schema, std::nullopt);
}

// Each case spoils one thing in an otherwise valid manifest, apart from the repeated key and the
// plain string, and compares the whole message. Callers receive these texts, so a change in
// wording shows up here.
TEST(PluginManifestReading, RefusesWithItsReason) {
  // Without its last value the array has nine, and the length itself is refused, although the
  // value dropped, config_schema, may be left out of the object form.
  Json nine_values = array_manifest();
  nine_values.erase(nine_values.size() - 1);
  // The strict parser keeps both members, so the manifest reader can report the repetition. That
  // reason comes before the missing version and the other absent fields.
  Json repeated = *ipc::parse_strict(R"({"name": "a", "name": "b"})");
  // One byte over the bound.
  const std::string long_text(kMaxManifestTextBytes + 1, 'x');
  Json many_permissions = Json::array();
  // With <= the loop adds one permission more than allowed, 257 for a bound of 256.
  for (std::size_t i = 0; i <= kMaxPermissions; ++i) many_permissions.push_back("system_info");
  const struct {
    const char* what;
    Json manifest;
    std::string reason;
  } cases[] = {
      {"no entry point", without(object_manifest(), "entry_point"), "missing field `entry_point`"},
      {"repeated key", repeated, "duplicate field `name`"},
      {"category case", with(object_manifest(), "category", "Scanner"),
       "unknown variant `Scanner`, expected one of `scanner`, `firewall`, `encryption`, "
       "`network_monitor`, `vulnerability_scanner`, `threat_intelligence`, `data_protection`, "
       "`authentication`, `reporting`, `integration`, `other`"},
      {"permission hyphens", with(object_manifest(), "permissions", {"file-system-read"}),
       "unknown variant `file-system-read`, expected one of `file_system_read`, "
       "`file_system_write`, `network_access`, `system_info`, `process_list`, "
       "`registry_access`, `admin_privileges`, `notification_send`, `settings_modify`"},
      {"nine values", nine_values,
       "invalid length 9, expected struct PluginManifest with 10 elements"},
      {"version as number", with(object_manifest(), "version", 1),
       "invalid type: integer `1`, expected a string"},
      {"long name", with(object_manifest(), "name", long_text), "longer than 4096 bytes"},
      {"long homepage", with(object_manifest(), "homepage", long_text), "longer than 4096 bytes"},
      {"long entry point", with(object_manifest(), "entry_point", long_text),
       "longer than 4096 bytes"},
      {"long description",
       with(object_manifest(), "description", std::string(kMaxDescriptionBytes + 1, 'd')),
       "longer than 65536 bytes"},
      {"many permissions", with(object_manifest(), "permissions", many_permissions),
       "more than 256 items"},
      {"not a record", Json("manifest"),
       "invalid type: string \"manifest\", expected struct PluginManifest"},
  };
  for (const auto& c : cases) {
    auto read = read_plugin_manifest(c.manifest);
    // Fatal, because error() may be read only when there is no value.
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error(), c.reason) << c.what;
  }
}

// The counterpart of the refusals above: a value exactly at its bound is accepted. The text grows
// two bytes at a time, so it meets the bound of 4096 exactly, with 2048 characters; an odd bound
// would be overshot by one byte.
TEST(PluginManifestReading, TakesEachBoundExactly) {
  // Two-byte characters, so the bound counts bytes, not characters.
  std::string two_byte_text;
  while (two_byte_text.size() < kMaxManifestTextBytes) two_byte_text += "\u00e9";
  Json permissions = Json::array();
  // With < the loop stops at the bound itself, and repeating one permission is no reason for
  // refusal.
  for (std::size_t i = 0; i < kMaxPermissions; ++i) permissions.push_back("network_access");
  Json at_bounds = object_manifest();
  for (const char* key :
       {"name", "version", "author", "homepage", "min_app_version", "entry_point"})
    at_bounds[key] = two_byte_text;
  at_bounds["description"] = std::string(kMaxDescriptionBytes, 'd');
  at_bounds["permissions"] = permissions;
  auto read = read_plugin_manifest(at_bounds);
  ASSERT_TRUE(read) << read.error();
  // Plain numbers in place of the constants, so changing a bound makes this test fail.
  EXPECT_EQ(read->name.size(), 4096U);
  EXPECT_EQ(read->permissions.size(), 256U);
}

// The expected text is built around plugin.id, which is read from the plugin because the test does
// not fix it. The manifest in it differs from the one read: the entry point lies under plugins/
// and the id, and config_schema is null, as plugin_info is given the plugin and not the manifest.
TEST(PluginRecords, WriteInFieldOrderWithZTimesAndTheWidenedResponseTime) {
  auto manifest = read_plugin_manifest(object_manifest());
  ASSERT_TRUE(manifest);
  // 1,800,000,000 seconds after the Unix epoch is 2027-01-15T08:00:00Z.
  const auto installed = platform::SystemTime(std::chrono::seconds(1'800'000'000));
  Plugin plugin = plugin_from_manifest(*manifest, installed);
  plugin.enabled = true;
  plugin.status = PluginStatus::Active;
  // Adds a fraction of a second: this time is written with .500, while the whole second of
  // installed_at has no fraction. Both last_check and last_invoked come from it.
  const auto checked = installed + std::chrono::milliseconds(1500);
  const Json info = ipc::encode(plugin_info(plugin, checked));
  const Json expected = Json::parse(R"({
    "plugin": {"id": ")" + plugin.id +
                                    R"(", "name": "Scanner One", "version": "1.0",
               "description": "Scans", "author": "Someone", "homepage": "https://example.org/",
               "category": "scanner", "enabled": true, "installed_at": "2027-01-15T08:00:00Z",
               "updated_at": null, "permissions": ["file_system_read", "network_access"],
               "config": {}, "status": "active"},
    "manifest": {"name": "Scanner One", "version": "1.0", "description": "Scans",
                 "author": "Someone", "homepage": "https://example.org/", "category": "scanner",
                 "permissions": ["file_system_read", "network_access"],
                 "min_app_version": "0.1.0", "entry_point": "plugins/)" +
                                    plugin.id +
                                    R"(/main.wasm", "config_schema": null},
    "health": {"healthy": true, "message": "Plugin is running normally",
               "last_check": "2027-01-15T08:00:01.500Z", "uptime_seconds": 3600},
    "stats": {"invocations": 1247, "errors": 3, "avg_response_ms": 45.20000076293945,
              "last_invoked": "2027-01-15T08:00:01.500Z"}})");
  EXPECT_EQ(info, expected);
  // 45.2 has no exact 32-bit form, and widening the nearest float to a double makes the difference
  // visible. Checking the text as well ensures that these digits are written and not a rounded
  // 45.2.
  EXPECT_EQ(ipc::to_compact(info["stats"]["avg_response_ms"]), "45.20000076293945");
}

}  // namespace
}  // namespace hx::plugins
