// The settings, activity and score commands through the real dispatcher, and every command of
// the application core without a database.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cmd/register_all.h"
#include "core/startup/desktop_startup.h"
#include "core/storage/database.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "platform/time_text.h"
#include "support/dispatch_harness.h"
#include "support/temp_app_data.h"

namespace {

using hx::ipc::Json;
using hx::ipc::Outcome;
using hx::test::failure_text;
using hx::test::TempAppData;

// Tests compare the dumped text of this value, so the order of its keys counts as well as their
// values.
const Json kDefaultSettings = Json::parse(R"({"theme":"dark","auto_start":false,
  "real_time_protection":true,"auto_update":true,"notifications_enabled":true,
  "scan_on_startup":false,"modules_enabled":{"scanner":true,"firewall":true,"encryption":true,
  "vulnerability":true,"network":true,"vpn":true,"agent":true}})");

// Differs from the defaults in every top-level field but auto_update, and switches off firewall,
// network and vpn, so a settings read that falls back to a default is noticed.
const Json kCustomSettings = Json::parse(R"({"theme":"light","auto_start":true,
  "real_time_protection":false,"auto_update":true,"notifications_enabled":false,
  "scan_on_startup":true,"modules_enabled":{"scanner":true,"firewall":false,"encryption":true,
  "vulnerability":true,"network":false,"vpn":false,"agent":true}})");

class CoreCommands : public ::testing::Test {
 protected:
  // The body runs after all members are built, so harness_ was made over an empty registry and has
  // to see the commands added here.
  CoreCommands() { hx::cmd::register_all_commands(registry_); }

  hx::ipc::Reply call(const std::string& command, Json args = Json::object()) {
    return harness_.call(command, std::move(args));
  }
  // A reply that is not a success is recorded as a failure, but its value is still returned and
  // the test goes on with it.
  Json success(const std::string& command, Json args = Json::object()) {
    auto reply = call(command, std::move(args));
    EXPECT_EQ(reply.outcome, Outcome::Success) << command << ": " << reply.value.dump();
    return reply.value;
  }

  // Declared first, so the fixed time is in place before the other members are built and goes away
  // after them. The expected activity timestamps stay at 09:10:11.5 UTC despite the two hours
  // passed here.
  hx::test::ScopedFake<hx::test::FixedClock> clock_{
      hx::platform::parse_rfc3339("2026-07-08T09:10:11.5Z").value(), std::chrono::hours(2)};
  TempAppData app_data_;

  // Must stay above harness_, whose initialiser takes it.
  hx::ipc::Registry registry_;
  hx::test::DispatchHarness harness_{registry_};
};

TEST_F(CoreCommands, SettingsAreReadReplacedAndBackAfterARestart) {
  // The first start on a fresh folder answers some text; the later one, which finds the database
  // already there, answers none.
  ASSERT_NE(app_data_.restart(), "");
  EXPECT_EQ(success("get_settings").dump(), kDefaultSettings.dump());
  EXPECT_EQ(success("update_settings", {{"settings", kCustomSettings}}).dump(),
            kCustomSettings.dump());
  EXPECT_EQ(success("get_settings").dump(), kCustomSettings.dump());
  // The settings are stored under one key as serialised JSON, so the command answers a string that
  // equals the dump, not an object.
  EXPECT_EQ(success("db_get_setting", {{"key", "app_settings"}}), kCustomSettings.dump());

  // The restart is what makes the next read prove storage: before it, the same answer could have
  // come from memory.
  EXPECT_EQ(app_data_.restart(), "");
  EXPECT_EQ(success("get_settings").dump(), kCustomSettings.dump());
}

TEST_F(CoreCommands, MalformedSettingsAreRefusedBeforeAnythingChanges) {
  Json without_modules = kCustomSettings;
  without_modules.erase("modules_enabled");
  EXPECT_EQ(failure_text(call("update_settings", {{"settings", without_modules}})),
            "invalid args `settings` for command `update_settings`: missing field "
            "`modules_enabled`");
  EXPECT_EQ(success("get_settings").dump(), kDefaultSettings.dump());
  // An accepted update would have left an activity entry, so the empty list shows that the refusal
  // came before the settings were replaced.
  EXPECT_EQ(success("get_recent_activity"), Json::array());
}

TEST_F(CoreCommands, ToggleModuleAnswersTheValueOrTheUnknownModuleText) {
  // The answer is the new state of the module, so a false here is a success and not a refusal.
  EXPECT_EQ(success("toggle_module", {{"moduleName", "firewall"}, {"enabled", false}}), false);
  EXPECT_EQ(success("get_settings")["modules_enabled"]["firewall"], false);
  // "vpn" is a key of modules_enabled and still cannot be toggled, and "Scanner" fails because
  // names are matched by case.
  for (const char* name : {"vpn", "Scanner"}) {
    auto reply = call("toggle_module", {{"moduleName", name}, {"enabled", false}});
    EXPECT_EQ(failure_text(reply), std::string("Unknown module: ") + name);
  }
  // Only the one accepted toggle is logged; the two refused names leave no entry.
  EXPECT_EQ(success("get_recent_activity").size(), 1u);
}

// What a caller hands these commands is kept (settings, the database) or echoed back: each text
// has its bound, and one past it is refused naming the key, with nothing changed.
TEST_F(CoreCommands, TheTextsACallerHandsOverAreBounded) {
  // A database is needed here, since without one db_get_setting answers null whether or not a
  // write was refused.
  ASSERT_NE(app_data_.restart(), "");
  // These are the longest texts still accepted; one more character gives 4097 and 65537 bytes,
  // which are refused.
  const std::string name(4096, 'n'), message(65'536, 'm');
  Json long_theme = kCustomSettings, too_long_theme = kCustomSettings;
  long_theme["theme"] = name;
  too_long_theme["theme"] = name + "n";
  // The two cases with a null key sit exactly at the bound and are accepted, as the reads after
  // the call show. They come last, so the refused cases run against unchanged settings.
  const hx::test::BoundCase cases[] = {
      {"update_settings", {{"settings", too_long_theme}}, "settings", "longer than 4096 bytes"},
      {"toggle_module",
       {{"moduleName", name + "n"}, {"enabled", false}},
       "moduleName",
       "longer than 4096 bytes"},
      {"db_set_setting", {{"key", name + "k"}, {"value", "v"}}, "key", "longer than 4096 bytes"},
      {"db_set_setting",
       {{"key", "k"}, {"value", message + "m"}},
       "value",
       "longer than 65536 bytes"},
      {"db_set_setting", {{"key", name}, {"value", message}}, nullptr, ""},
      {"update_settings", {{"settings", long_theme}}, nullptr, ""},
  };
  hx::test::expect_bound_cases(harness_, cases, [&] { return success("get_settings"); });
  // The refused long value left nothing under "k", neither whole nor cut short.
  EXPECT_EQ(success("db_get_setting", {{"key", "k"}}), nullptr);
  EXPECT_EQ(success("db_get_setting", {{"key", name}}), message);
  EXPECT_EQ(success("get_settings")["theme"], name);
  // The single entry belongs to the accepted update_settings; refused calls and db_set_setting add
  // none.
  EXPECT_EQ(success("get_recent_activity").size(), 1u);
}

TEST_F(CoreCommands, RecentActivityEntriesAsJsonNewestFirst) {
  success("toggle_module", {{"moduleName", "agent"}, {"enabled", false}});
  // The step gives the two entries different timestamps, 11.500 and 11.750 seconds, so that newest
  // first has one right answer.
  clock_->advance(std::chrono::milliseconds(250));
  success("update_settings", {{"settings", kDefaultSettings}});
  Json entries = success("get_recent_activity");
  ASSERT_EQ(entries.size(), 2u);
  for (auto& entry : entries) {
    // The id differs on each run, so only its length, that of a UUID's text, is checked before a
    // fixed mark replaces it and the whole list can be compared as text.
    EXPECT_EQ(entry["id"].get<std::string>().size(), 36u);
    entry["id"] = "<id>";
  }
  EXPECT_EQ(entries.dump(), Json::parse(R"([
    {"id":"<id>","event_type":"settings_changed","title":"Settings Updated",
     "description":"Application settings have been updated","severity":"low",
     "timestamp":"2026-07-08T09:10:11.750Z","module":"system"},
    {"id":"<id>","event_type":"module_disabled","title":"agent module disabled",
     "description":"The agent module has been disabled","severity":"low",
     "timestamp":"2026-07-08T09:10:11.500Z","module":"system"}])")
                                .dump());
}

TEST_F(CoreCommands, RecentActivityLimit) {
  // Twelve entries are two more than the default limit of 10, so a cut list can be told from a
  // full one. The module is already on, which shows that a toggle without effect is logged too.
  for (int n = 0; n < 12; ++n)
    success("toggle_module", {{"moduleName", "network"}, {"enabled", true}});
  EXPECT_EQ(success("get_recent_activity").size(), 10u);
  // A null limit counts as an absent one, while 0 is a real limit that gives an empty list. A
  // limit above the number of entries gives what there is, and a negative one is refused while the
  // arguments are decoded.
  EXPECT_EQ(success("get_recent_activity", {{"limit", nullptr}}).size(), 10u);
  EXPECT_EQ(success("get_recent_activity", {{"limit", 0}}), Json::array());
  EXPECT_EQ(success("get_recent_activity", {{"limit", 500}}).size(), 12u);
  EXPECT_EQ(failure_text(call("get_recent_activity", {{"limit", -1}})),
            "invalid args `limit` for command `get_recent_activity`: invalid value: integer "
            "`-1`, expected u64");
}

TEST_F(CoreCommands, ScoreModuleStatusAndBenchmarkAsJson) {
  // With the scanner off the antivirus part stands at 40. The five parts then add up to 375, and
  // their mean is the expected score of 75.
  success("toggle_module", {{"moduleName", "scanner"}, {"enabled", false}});
  EXPECT_EQ(success("get_security_score").dump(), Json::parse(R"({"score":75,"grade":"B",
    "breakdown":{"firewall":85,"antivirus":40,"encryption":75,"updates":95,"vulnerabilities":80},
    "improvements":[
      {"id":"enable_scanner","title":"Enable Malware Scanner",
       "description":"Activate real-time malware scanning","points":15,"category":"antivirus",
       "action":"toggle_module","difficulty":"easy"},
      {"id":"review_firewall_rules","title":"Review Firewall Rules",
       "description":"Check for overly permissive rules and tighten access","points":5,
       "category":"firewall","action":"navigate","difficulty":"medium"},
      {"id":"run_full_scan","title":"Run a Full System Scan",
       "description":"A comprehensive scan catches threats a quick scan might miss","points":7,
       "category":"antivirus","action":"navigate","difficulty":"easy"}]})")
                                                      .dump());
  Json modules = success("get_module_status");
  ASSERT_EQ(modules.size(), 6u);
  // The comparison is with literal text and not with a parsed value, so it also fixes the order in
  // which the keys are written.
  EXPECT_EQ(modules[0].dump(), R"({"name":"scanner","status":"inactive","enabled":false,)"
                               R"("description":"Real-time malware scanner",)"
                               R"("last_activity":"2 minutes ago"})");
  Json benchmark = success("get_benchmark_comparison");
  EXPECT_EQ(benchmark["your_score"], 75);
  EXPECT_EQ(benchmark["percentile"], 65);
  // The same antivirus value of 40 as in the score's breakdown is set against an average of 72,
  // hence "below".
  EXPECT_EQ(benchmark["categories"][1].dump(),
            R"({"name":"Antivirus","your_value":40,"average_value":72,"status":"below"})");
}

TEST_F(CoreCommands, WithoutADatabaseEveryCommandAnswersAndNothingIsStored) {
  // A plain file where the folder should be makes the open fail for every user, which removed
  // permissions would not do for root.
  std::ofstream(app_data_.folder() / "appdata-file") << "a file, not a folder";
  app_data_.env().set("APPDATA", (app_data_.folder() / "appdata-file").string());
  std::ostringstream progress, warnings;
  // The failure comes back as one warning line and startup carries on, so the commands below run
  // in a process that has no database.
  hx::core::open_database_at_startup(progress, warnings);
  EXPECT_EQ(progress.str(), "");
  EXPECT_EQ(warnings.str(),
            "Warning: Failed to initialize database: unable to open database "
            "file: " +
                (app_data_.folder() / "appdata-file" / "Halvorix" / "halvorix.db").string() + "\n");

  const Json zero_stats = Json::parse(R"({"total_threats":0,"threats_today":0,
    "threats_this_week":0,"unresolved_threats":0,"by_severity":{}})");
  // The steps share one process and build on each other, so their order matters. Writing "theme"
  // succeeds, yet reading it back gives null. The settings, in contrast, change in memory and are
  // read back, while their database key stays null. The db_ commands accept a limit of -1, which
  // get_recent_activity refuses.
  const struct {
    const char* command;
    Json args;
    Json answer;
  } steps[] = {
      {"get_settings", Json::object(), kDefaultSettings},
      {"db_get_setting", {{"key", "theme"}}, nullptr},
      {"db_set_setting", {{"key", "theme"}, {"value", "light"}}, nullptr},
      {"db_get_setting", {{"key", "theme"}}, nullptr},
      {"db_get_recent_scans", Json::object(), Json::array()},
      {"db_get_recent_scans", {{"limit", -1}}, Json::array()},
      {"db_get_threat_stats", Json::object(), zero_stats},
      {"db_get_recent_activity", Json::object(), Json::array()},
      {"db_get_recent_activity", {{"limit", -1}}, Json::array()},
      {"toggle_module", {{"moduleName", "network"}, {"enabled", false}}, false},
      {"update_settings", {{"settings", kCustomSettings}}, kCustomSettings},
      {"get_settings", Json::object(), kCustomSettings},
      {"db_get_setting", {{"key", "app_settings"}}, nullptr},
      {"get_threat_alerts", Json::object(), Json::array()},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.command) + " " + step.args.dump());
    EXPECT_EQ(success(step.command, step.args).dump(), step.answer.dump());
  }
  // The toggle and the settings update are both listed, so this list does not need the database
  // that db_get_recent_activity reads.
  EXPECT_EQ(success("get_recent_activity").size(), 2u);
  EXPECT_EQ(success("get_security_score")["score"], 74);  // firewall off in kCustomSettings
  EXPECT_EQ(success("get_module_status")[1]["status"], "inactive");
  // A score of 74 gives the same percentile as 75 does in the test above.
  EXPECT_EQ(success("get_benchmark_comparison")["percentile"], 65);
  EXPECT_FALSE(hx::core::Database::instance().is_open());
}

}  // namespace
