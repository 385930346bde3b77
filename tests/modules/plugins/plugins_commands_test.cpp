// The plugin commands through the real dispatcher, on a fixed clock: the built-in catalogue of a
// fresh process, install, toggle, info and uninstall with their failures, and that nothing a
// plugin names is ever fetched or run.

#include "modules/plugins/plugins_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "fakes/scripted_http_server.h"
#include "ipc/registry.h"
#include "modules/plugins/plugin_registry.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"
#include "support/temp_folder.h"

namespace hx::plugins {
namespace {

using ipc::Json;

// 1,800,000,000 seconds after the Unix epoch is the instant that kStartText spells out. Change
// both together, along with the literal times ending in 08:00:05 and 08:00:10 further down, which
// are this start plus the clock advances.
const auto kStart = platform::SystemTime(std::chrono::seconds(1'800'000'000));
constexpr const char* kStartText = "2027-01-15T08:00:00Z";

// A complete manifest of ten fields. Several values differ on purpose from what get_plugin_info
// answers, such as min_app_version 9.9.9 against the 0.1.0 expected there, so a copied field can
// be told from a fixed one. Each call builds a new value, so a test may erase or change fields
// freely.
Json manifest() {
  return {{"name", "Extra"},
          {"version", "3.1"},
          {"description", "Does things"},
          {"author", "Me"},
          {"homepage", "https://example.org/extra"},
          {"category", "reporting"},
          {"permissions", {"process_list"}},
          {"min_app_version", "9.9.9"},
          {"entry_point", "extra/main.js"},
          {"config_schema", {{"type", "object"}}}};
}

// Members are built in declaration order: the clock is faked first, then the registry exists
// before the harness that is handed it. The constructor body runs after all three.
class PluginCommands : public ::testing::Test {
 protected:
  // The plugin registry outlives a single test, so it is emptied before the commands are
  // registered and again on teardown. Without that, plugins installed by one test would upset the
  // counts in the next.
  PluginCommands() {
    reset_plugin_registry();
    register_plugins_commands(registry_);
  }
  ~PluginCommands() override { reset_plugin_registry(); }

  Json listed() { return harness_.success("get_plugins"); }
  // A set drops repeats, so comparing its size with the expected number of plugins also shows that
  // no two entries share an id. The order of the list is lost here.
  std::set<std::string> ids() {
    std::set<std::string> out;
    // The value that listed() returns stays alive for the whole loop, so the references into it
    // remain valid.
    for (const auto& plugin : listed()) out.insert(plugin["id"].get<std::string>());
    return out;
  }
  // Gives a copy of the first entry with that name, or a null value when there is none. Names are
  // not unique once a manifest is installed twice, so this suits the built-ins best.
  Json by_name(const std::string& name) {
    for (const auto& plugin : listed())
      if (plugin["name"] == name) return plugin;
    return nullptr;
  }
  // Goes through the dispatcher and expects success; a manifest meant to be refused has to use
  // harness_.failure instead. The parameter hides the manifest() function inside this body.
  Json install(Json manifest) {
    return harness_.success("install_plugin", {{"manifest", manifest}});
  }

  test::ScopedFake<test::FixedClock> clock_{kStart};
  ipc::Registry registry_;
  test::DispatchHarness harness_{registry_};
};

TEST_F(PluginCommands, AFreshProcessListsTheFiveBuiltInsAsTheCatalogueGivesThem) {
  // The homepage is a Json value rather than text because one built-in has none and must answer
  // null.
  struct Row {
    const char* name;
    const char* version;
    const char* description;
    const char* author;
    Json homepage;
    const char* category;
    bool enabled;
    Json permissions;
    Json config;
  };
  // One-element permission lists are spelled with Json::array so that they stay lists, and empty
  // configs with Json::object(), because empty braces would make a null instead of an empty
  // object.
  const Row rows[] = {
      {"VirusTotal Scanner",
       "1.2.0",
       "Scan files and URLs against 70+ antivirus engines using VirusTotal API",
       "Halvorix Labs",
       "https://www.virustotal.com/",
       "scanner",
       true,
       {"file_system_read", "network_access"},
       {{"api_key", ""}, {"auto_scan", true}}},
      {"Shodan Network Intel",
       "2.0.1",
       "Lookup IP addresses and domains against Shodan's database of internet-connected devices",
       "Halvorix Labs",
       "https://www.shodan.io/",
       "threat_intelligence",
       false,
       Json::array({"network_access"}),
       {{"api_key", ""}}},
      {"Breach Monitor",
       "1.0.0",
       "Check if your email addresses have been compromised in data breaches using HIBP",
       "Halvorix Labs",
       "https://haveibeenpwned.com/",
       "data_protection",
       true,
       {"network_access", "notification_send"},
       Json::object()},
      {"YubiKey Auth", "1.1.0", "Hardware security key authentication for sensitive operations",
       "Halvorix Labs", "https://www.yubico.com/", "authentication", false,
       Json::array({"system_info"}), Json::object()},
      {"pfSense Sync",
       "0.9.0",
       "Synchronize firewall rules with pfSense and OPNsense routers",
       "Community",
       nullptr,
       "firewall",
       false,
       {"network_access", "settings_modify"},
       {{"router_ip", ""}, {"api_token", ""}}},
  };
  const Json plugins = listed();
  ASSERT_EQ(plugins.size(), 5U);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Looking up by name leaves the order of the list out of the test; only the count and the
    // contents are held fixed.
    Json plugin = by_name(row.name);
    // Stops here when the name is missing, since reading an id out of a null value would throw and
    // hide the real cause.
    ASSERT_TRUE(plugin.is_object());
    // The id differs from run to run, so it is taken from the reply and only its length is
    // checked: 36 characters, the length of a UUID written with hyphens.
    const std::string id = plugin["id"];
    EXPECT_EQ(id.size(), 36U);
    // Comparing the whole object also catches a field that is missing or added. The status is not
    // in the table because it follows from enabled: true gives active, false gives inactive.
    const Json expected = {{"id", id},
                           {"name", row.name},
                           {"version", row.version},
                           {"description", row.description},
                           {"author", row.author},
                           {"homepage", row.homepage},
                           {"category", row.category},
                           {"enabled", row.enabled},
                           {"installed_at", kStartText},
                           {"updated_at", nullptr},
                           {"permissions", row.permissions},
                           {"config", row.config},
                           {"status", row.enabled ? "active" : "inactive"}};
    EXPECT_EQ(plugin, expected);
  }
}

TEST_F(PluginCommands, ConcurrentFirstCallsShareOneCatalogueAndARestartMakesNewIds) {
  constexpr std::size_t kCalls = 16;
  // The calls are sent without waiting for replies in between, so several may reach the still
  // empty registry together and compete to fill it.
  for (std::size_t i = 0; i < kCalls; ++i) harness_.send("get_plugins");
  ASSERT_TRUE(harness_.wait_for_replies(kCalls, std::chrono::seconds(30)));
  // Each reply becomes one set of ids, and equal sets collapse into one. Two catalogues built side
  // by side would leave two members here.
  std::set<std::set<std::string>> seen;
  for (const auto& reply : harness_.replies()) {
    ASSERT_EQ(reply.outcome, ipc::Outcome::Success);
    std::set<std::string> reply_ids;
    for (const auto& plugin : reply.value) reply_ids.insert(plugin["id"].get<std::string>());
    seen.insert(reply_ids);
  }
  ASSERT_EQ(seen.size(), 1U) << "every first caller sees the same registry";
  EXPECT_EQ(seen.begin()->size(), 5U);

  // Resetting stands for a process restart. The next call builds the catalogue again, and none of
  // the five new ids may repeat an old one.
  reset_plugin_registry();
  const auto after_restart = ids();
  EXPECT_EQ(after_restart.size(), 5U);
  for (const auto& id : after_restart) EXPECT_FALSE(seen.begin()->contains(id)) << id;
}

TEST_F(PluginCommands, InstallsFromEitherFormDisabledWithItsOwnId) {
  const Json whole = manifest();
  // The array form holds the same ten values without their keys, so only the position tells the
  // reader which field is which. The order in which items() walks the manifest therefore matters.
  Json as_array = Json::array();
  for (const auto& [key, value] : whole.items()) as_array.push_back(value);
  // Leaves out the two fields that a manifest may omit. A missing homepage must then come back as
  // null, as checked below.
  Json bare = manifest();
  bare.erase("homepage");
  bare.erase("config_schema");

  const Json first = install(manifest());
  const Json second = install(as_array);
  const Json third = install(bare);
  EXPECT_NE(first["id"], second["id"]) << "the same manifest twice gives two entries";
  // The config starts as an empty object although the manifest carries a config_schema, and a new
  // plugin starts disabled whatever its manifest says.
  const Json expected = {{"id", first["id"]},
                         {"name", "Extra"},
                         {"version", "3.1"},
                         {"description", "Does things"},
                         {"author", "Me"},
                         {"homepage", "https://example.org/extra"},
                         {"category", "reporting"},
                         {"enabled", false},
                         {"installed_at", kStartText},
                         {"updated_at", nullptr},
                         {"permissions", {"process_list"}},
                         {"config", Json::object()},
                         {"status", "inactive"}};
  EXPECT_EQ(first, expected);
  Json second_expected = expected;
  second_expected["id"] = second["id"];
  EXPECT_EQ(second, second_expected);
  EXPECT_EQ(third["homepage"], nullptr);
  // Five built-ins and three installs make eight, so the repeated manifest did not replace its
  // earlier entry.
  EXPECT_EQ(listed().size(), 8U);
  EXPECT_TRUE(ids().contains(third["id"].get<std::string>()));
}

TEST_F(PluginCommands, AnUnreadableManifestIsRefusedAndAddsNothing) {
  Json no_entry = manifest();
  no_entry.erase("entry_point");
  Json long_name = manifest();
  // One byte past the limit of 4096, the smallest length that is refused.
  long_name["name"] = std::string(4097, 'n');
  // Each reason is only the tail of the message; the loop puts the common prefix before it. The
  // last case passes no manifest key at all and still gets the same prefix.
  const struct {
    Json args;
    std::string reason;
  } cases[] = {
      {{{"manifest", no_entry}}, "missing field `entry_point`"},
      {{{"manifest", long_name}}, "longer than 4096 bytes"},
      {Json::object(), "command install_plugin missing required key manifest"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(harness_.failure("install_plugin", c.args),
              "invalid args `manifest` for command `install_plugin`: " + c.reason);
  }
  EXPECT_EQ(listed().size(), 5U);
}

TEST_F(PluginCommands, InfoFollowsTheSwitchWithFixedFigures) {
  const std::string id = install(manifest())["id"];
  const Json idle = harness_.success("get_plugin_info", {{"pluginId", id}});
  // The entry point is built from the plugin's id. The extra/main.js of the installed manifest
  // does not come back, and neither does its config_schema.
  EXPECT_EQ(idle["manifest"]["entry_point"], "plugins/" + id + "/main.wasm");
  EXPECT_EQ(idle["manifest"]["min_app_version"], "0.1.0");
  EXPECT_EQ(idle["manifest"]["config_schema"], nullptr);
  EXPECT_EQ(idle["health"], Json({{"healthy", false},
                                  {"message", "Plugin is not active"},
                                  {"last_check", kStartText},
                                  {"uptime_seconds", 0}}));
  EXPECT_EQ(idle["stats"], Json({{"invocations", 0},
                                 {"errors", 0},
                                 {"avg_response_ms", 0.0},
                                 {"last_invoked", nullptr}}));

  // Moves the clock so that updated_at cannot be mistaken for installed_at: 08:00:00 plus 5
  // seconds gives 08:00:05.
  clock_->advance(std::chrono::seconds(5));
  const Json toggled = harness_.success("toggle_plugin", {{"pluginId", id}, {"enabled", true}});
  EXPECT_EQ(toggled["enabled"], true);
  EXPECT_EQ(toggled["status"], "active");
  EXPECT_EQ(toggled["updated_at"], "2027-01-15T08:00:05Z");
  const Json running = harness_.success("get_plugin_info", {{"pluginId", id}});
  EXPECT_EQ(running["plugin"], toggled);
  EXPECT_EQ(running["health"]["healthy"], true);
  EXPECT_EQ(running["health"]["message"], "Plugin is running normally");
  // The uptime is a fixed figure: it reads 3600 although the clock has moved only 5 seconds since
  // the install.
  EXPECT_EQ(running["health"]["uptime_seconds"], 3600);
  // 45.20000076293945 is what 45.2 becomes when a 32-bit float is widened to a double, so the
  // number must keep this long form. last_invoked is simply the current time of the clock.
  EXPECT_EQ(running["stats"], Json({{"invocations", 1247},
                                    {"errors", 3},
                                    {"avg_response_ms", 45.20000076293945},
                                    {"last_invoked", "2027-01-15T08:00:05Z"}}));

  clock_->advance(std::chrono::seconds(5));
  const Json again = harness_.success("toggle_plugin", {{"pluginId", id}, {"enabled", true}});
  EXPECT_EQ(again["updated_at"], "2027-01-15T08:00:10Z") << "set also when nothing changes";
  const Json off = harness_.success("toggle_plugin", {{"pluginId", id}, {"enabled", false}});
  EXPECT_EQ(off["status"], "inactive");
  EXPECT_EQ(harness_.success("get_plugin_info", {{"pluginId", id}})["health"]["message"],
            "Plugin is not active");
}

TEST_F(PluginCommands, UnknownIdsAnswerPluginNotFoundAndChangeNothing) {
  // Removing a built-in first gives an id that was valid a moment ago, a closer test than made-up
  // text. Five entries become four.
  const std::string id = by_name("Breach Monitor")["id"];
  EXPECT_EQ(harness_.success("uninstall_plugin", {{"pluginId", id}}), true);
  const Json before = listed();
  EXPECT_EQ(before.size(), 4U);
  EXPECT_EQ(harness_.failure("uninstall_plugin", {{"pluginId", id}}), "Plugin not found");
  EXPECT_EQ(harness_.failure("toggle_plugin", {{"pluginId", id}, {"enabled", true}}),
            "Plugin not found");
  EXPECT_EQ(harness_.failure("get_plugin_info", {{"pluginId", "nope"}}), "Plugin not found");
  // Comparing the full lists would also show a changed switch or updated_at, not just a changed
  // count.
  EXPECT_EQ(listed(), before);
}

TEST_F(PluginCommands, NothingAPluginNamesIsFetchedOrRun) {
  test::ScriptedHttpServer server;
  // Without a listening server the empty request log at the end would prove nothing.
  ASSERT_TRUE(server.listening());
  test::TempFolder folder;
  const auto marker = folder.path() / "ran";
  const auto script = folder.path() / "entry.sh";
  test::write_file(script, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  // The script gets its execute permission so that a missing marker means it was not started, not
  // that starting it was denied.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);

  Json named = manifest();
  named["homepage"] = server.base_url() + "/home";
  named["entry_point"] = script.string();
  named["config_schema"] = {{"$schema", server.base_url() + "/schema"},
                            {"$ref", server.base_url() + "/ref"}};
  const std::string id = install(named)["id"];
  // The second plugin differs only in its entry point, an address on the test server instead of a
  // local script, so both kinds are covered.
  Json other = named;
  other["entry_point"] = server.base_url() + "/main.wasm";
  const std::string other_id = install(other)["id"];
  for (const auto& plugin_id : {id, other_id}) {
    harness_.success("toggle_plugin", {{"pluginId", plugin_id}, {"enabled", true}});
    harness_.success("get_plugin_info", {{"pluginId", plugin_id}});
  }
  listed();
  EXPECT_EQ(harness_.success("get_plugin_info", {{"pluginId", id}})["plugin"]["homepage"],
            server.base_url() + "/home")
      << "kept as given";
  // Allows 200 milliseconds for a request to arrive, so that a fetch started in the background
  // would be seen too.
  EXPECT_FALSE(server.wait_for_requests(1, std::chrono::milliseconds(200)));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// Every install adds an entry: past 10,000 the oldest go, the built-ins first, and the list
// answered stays at 10,000.
TEST_F(PluginCommands, KeepsTheNewestTenThousandPlugins) {
  const std::set<std::string> builtins = ids();
  ASSERT_EQ(builtins.size(), 5u);
  const std::string first = install(manifest())["id"];
  // The loop adds 9,994 entries, which with the five built-ins and the first install makes exactly
  // 10,000. They go straight into the registry, without a dispatcher round trip for each.
  for (int n = 1; n < 9'995; ++n) {
    Plugin plugin;
    plugin.id = "bulk-" + std::to_string(n);
    register_plugin(plugin);
  }
  EXPECT_EQ(listed().size(), 10'000u);
  const std::string newest = install(manifest())["id"];
  const std::set<std::string> kept = ids();
  EXPECT_EQ(kept.size(), 10'000u);
  // The first member of the set is the built-in with the smallest id. It must be gone while the
  // other two remain, so the counts are 0 + 1 + 1 = 2. The five share one install time under the
  // fixed clock.
  EXPECT_EQ(kept.count(*builtins.begin()) + kept.count(newest) + kept.count(first), 2u)
      << "one built-in, the oldest, made room for the newest";
  // Four more installs push out the four built-ins still left. The first install is next in line
  // and must survive.
  for (int n = 0; n < 4; ++n) install(manifest());
  const std::set<std::string> later = ids();
  for (const auto& id : builtins) EXPECT_FALSE(later.contains(id)) << id;
  EXPECT_TRUE(later.contains(first) && later.contains(newest));
  // Uninstalling brings the count to 9,999, so the install that follows fits without pushing
  // anything out. Otherwise bulk-1, by now the oldest entry, would be dropped.
  EXPECT_TRUE(harness_.success("uninstall_plugin", {{"pluginId", first}}));
  install(manifest());
  EXPECT_TRUE(ids().contains("bulk-1")) << "an uninstalled entry is not counted";
}

}  // namespace
}  // namespace hx::plugins
