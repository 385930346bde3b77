// The application state: module switches, the activity list, settings replacement and their
// return at the next start, and the alert list.

#include "core/state/app_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/storage/database.h"
#include "core/storage/settings_store.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/encode.h"
#include "platform/time_text.h"
#include "support/temp_app_data.h"

namespace hx::core {
namespace {

using namespace std::chrono_literals;
using ipc::Json;
using test::SqliteFile;
using test::TempAppData;
using Toggled = std::expected<bool, std::string>;

// Drives the process-wide AppState through its public calls and checks what it holds in memory,
// what it writes to the database and what survives a restart. Tests that touch it create a
// TempAppData, and those about stored settings call restart() before using the store, because
// until then no database is open and settings stay in memory. Settings are compared through their
// JSON form, so a difference in any encoded field fails. Where the order or age of activity
// entries matters, a fixed clock moved by hand gives each entry its own time.
Json json_of(const AppSettings& settings) {
  return ipc::encode(settings);
}

// Having firewall off sets this apart from the defaults, so a fallback to the defaults cannot pass
// for a successful load.
AppSettings custom_settings() {
  AppSettings settings;
  settings.theme = "light";
  settings.auto_start = true;
  settings.scan_on_startup = true;
  settings.modules_enabled.firewall = false;
  settings.modules_enabled.vpn = false;
  return settings;
}

TEST(ToggleModule, SetsExactlyTheNamedSwitchAndRecordsIt) {
  TempAppData app_data;
  AppState& state = AppState::instance();
  const struct {
    const char* name;
    bool ModulesEnabled::*field;
  } modules[] = {
      {"scanner", &ModulesEnabled::scanner},
      {"firewall", &ModulesEnabled::firewall},
      {"encryption", &ModulesEnabled::encryption},
      {"vulnerability", &ModulesEnabled::vulnerability},
      {"network", &ModulesEnabled::network},
      {"agent", &ModulesEnabled::agent},
  };
  for (const auto& module : modules) {
    // Off comes first: the switches start on, so both steps are real changes.
    for (bool enabled : {false, true}) {
      SCOPED_TRACE(std::string(module.name) + (enabled ? " on" : " off"));
      // Taken before the call, so the comparison below also catches a change to any other switch.
      ModulesEnabled expected = state.settings().modules_enabled;
      // Reads as expected.*(module.field): the plain member access binds first and yields the
      // pointer to member.
      expected.*module.field = enabled;
      // The value returned is the new setting. Toggled(false) is a successful switch-off, which
      // differs from a refusal, since that carries an error string.
      EXPECT_EQ(state.toggle_module(module.name, enabled), Toggled(enabled));
      EXPECT_EQ(json_of(state.settings())["modules_enabled"], ipc::encode(expected));

      auto newest = state.recent_activity(1);
      ASSERT_EQ(newest.size(), 1u);
      const std::string word = enabled ? "enabled" : "disabled";
      EXPECT_EQ(newest[0].event_type,
                enabled ? ActivityKind::ModuleEnabled : ActivityKind::ModuleDisabled);
      EXPECT_EQ(newest[0].title, std::string(module.name) + " module " + word);
      EXPECT_EQ(newest[0].description,
                "The " + std::string(module.name) + " module has been " + word);
      EXPECT_EQ(newest[0].severity, ThreatSeverity::Low);
      EXPECT_EQ(newest[0].module, "system");
    }
  }
  // Six modules with two calls each make 12, so no call left more than one entry.
  EXPECT_EQ(state.recent_activity(1000).size(), 12u);
}

TEST(ToggleModule, RefusesEveryOtherNameAndChangesNothing) {
  TempAppData app_data;
  AppState& state = AppState::instance();
  // vpn is a real switch but cannot be toggled by name. Matching is exact: capitals, a trailing
  // space or a newline make a name unknown, and the message repeats it unaltered.
  for (const char* name : {"vpn", "Scanner", "scanner ", "", "firewall\n", "all"}) {
    EXPECT_EQ(state.toggle_module(name, false),
              Toggled(std::unexpected("Unknown module: " + std::string(name))));
  }
  EXPECT_EQ(json_of(state.settings()), json_of(AppSettings{}));
  EXPECT_TRUE(state.recent_activity(1000).empty());
}

TEST(ToggleModule, RecordsTheChangeEvenWhenTheSwitchAlreadyHadThatValue) {
  TempAppData app_data;
  AppState& state = AppState::instance();
  ASSERT_TRUE(state.settings().modules_enabled.scanner);
  EXPECT_EQ(state.toggle_module("scanner", true), Toggled(true));
  auto entries = state.recent_activity(10);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].title, "scanner module enabled");
}

TEST(ActivityList, KeepsTheNewestHundredEntries) {
  test::ScopedFake<test::FixedClock> clock(platform::SystemTime{});
  // Beyond 100 entries the oldest one kept is added - 99: after 150 calls, entries 51 to 150
  // remain.
  const struct {
    int added;
    int oldest_kept;
  } cases[] = {{99, 1}, {100, 1}, {101, 2}, {150, 51}};
  // TempAppData is made inside the loop so that each case starts with an empty list, while one
  // clock serves them all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added);
    TempAppData app_data;
    // Entry n is stamped n seconds after the epoch, so its time tells which one it is.
    for (int n = 1; n <= c.added; ++n) {
      clock->set(platform::SystemTime(std::chrono::seconds(n)));
      ASSERT_TRUE(AppState::instance().toggle_module("network", n % 2 == 0));
    }
    // The limit is above the cap, so the size shows what is kept and not what was asked for.
    auto entries = AppState::instance().recent_activity(1000);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(std::min(c.added, 100)));
    EXPECT_EQ(entries.front().timestamp, platform::SystemTime(std::chrono::seconds(c.added)));
    EXPECT_EQ(entries.back().timestamp, platform::SystemTime(std::chrono::seconds(c.oldest_kept)));
  }
}

TEST(ActivityList, AnswersUpToTheLimitNewestFirst) {
  test::ScopedFake<test::FixedClock> clock(platform::SystemTime{});
  TempAppData app_data;
  for (int n = 1; n <= 100; ++n) {
    clock->set(platform::SystemTime(std::chrono::seconds(n)));
    ASSERT_TRUE(AppState::instance().toggle_module("agent", true));
  }
  // The limit is an upper bound. 0 answers nothing, and UINT64_MAX must not wrap or turn negative
  // on the way to a list size.
  const struct {
    std::uint64_t limit;
    std::size_t answered;
  } cases[] = {{0, 0}, {1, 1}, {10, 10}, {100, 100}, {500, 100}, {UINT64_MAX, 100}};
  for (const auto& c : cases) {
    auto entries = AppState::instance().recent_activity(c.limit);
    ASSERT_EQ(entries.size(), c.answered) << c.limit;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // With 100 entries, index 0 carries second 100 and index 9 carries second 91.
      EXPECT_EQ(entries[i].timestamp, platform::SystemTime(std::chrono::seconds(100 - i)));
    }
  }
}

TEST(UpdateSettings, ReplacesTheSettingsRecordsItAndStoresTheCompactForm) {
  TempAppData app_data;
  // restart() returns the migration lines, so a non-empty answer means that a new database was set
  // up.
  ASSERT_NE(app_data.restart(), "");
  AppSettings given = custom_settings();
  given.theme = "";  // not validated: echoed as given
  EXPECT_EQ(json_of(AppState::instance().update_settings(given)), json_of(given));
  EXPECT_EQ(json_of(AppState::instance().settings()), json_of(given));

  auto entries = AppState::instance().recent_activity(10);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].event_type, ActivityKind::SettingsChanged);
  EXPECT_EQ(entries[0].title, "Settings Updated");
  EXPECT_EQ(entries[0].description, "Application settings have been updated");

  // Reads the file by its path instead of asking AppState, so this checks what was really stored,
  // byte for byte and in this key order.
  SqliteFile file(app_data.database_file());
  EXPECT_EQ(file.value("SELECT value FROM settings WHERE key = 'app_settings'"),
            R"({"theme":"","auto_start":true,"real_time_protection":true,"auto_update":true,)"
            R"("notifications_enabled":true,"scan_on_startup":true,"modules_enabled":{)"
            R"("scanner":true,"firewall":false,"encryption":true,"vulnerability":true,)"
            R"("network":true,"vpn":false,"agent":true}})");
}

TEST(UpdateSettings, TheSettingsComeBackAtTheNextStart) {
  TempAppData app_data;
  ASSERT_NE(app_data.restart(), "");
  AppState::instance().update_settings(custom_settings());
  // custom_settings leaves scanner on, so if this toggle were stored, the comparison after the
  // restart would fail.
  ASSERT_TRUE(AppState::instance().toggle_module("scanner", false));  // not stored by itself

  EXPECT_EQ(app_data.restart(), "");  // a second start of the same file
  EXPECT_EQ(json_of(AppState::instance().settings()), json_of(custom_settings()));
  // The activity list does not survive a restart, unlike the settings.
  EXPECT_TRUE(AppState::instance().recent_activity(10).empty());
}

TEST(UpdateSettings, StoredSettingsThatDoNotReadAsSettingsGiveTheDefaults) {
  // Two edits below rely on the encoded order, theme first and auto_start next. substr(1) drops
  // the opening brace, so theme appears three times in one object. The cut at auto_start puts the
  // number 1 in place of the theme text and leaves the rest well formed.
  const std::string valid = ipc::to_compact(json_of(custom_settings()));
  const std::string cases[] = {
      "",
      "not json",
      "null",
      "[]",
      "{}",
      R"({"theme":"light"})",
      valid + " trailing",
      R"({"theme":"a","theme":"b",)" + valid.substr(1),
      R"({"theme":1,)" + valid.substr(valid.find(",\"auto_start\"") + 1),
      R"({"theme":"x","auto_start":"yes","real_time_protection":true,"auto_update":true,)"
      R"("notifications_enabled":true,"scan_on_startup":true,"modules_enabled":{}})",
  };
  for (const auto& stored : cases) {
    SCOPED_TRACE(stored);
    TempAppData app_data;
    // The first start creates the table that set_setting writes to; the second one reads the
    // planted text.
    ASSERT_NE(app_data.restart(), "");
    ASSERT_TRUE(set_setting("app_settings", stored));
    EXPECT_EQ(app_data.restart(), "");
    // The fallback is all or nothing: the readable theme "x" of the last case is dropped because
    // other fields do not fit.
    EXPECT_EQ(json_of(AppState::instance().settings()), json_of(AppSettings{}));
  }
  // The same file with a readable value gives that value: the cases above fail for their text.
  TempAppData app_data;
  ASSERT_NE(app_data.restart(), "");
  ASSERT_TRUE(set_setting("app_settings", valid));
  EXPECT_EQ(app_data.restart(), "");
  EXPECT_EQ(json_of(AppState::instance().settings()), json_of(custom_settings()));
}

TEST(UpdateSettings, WithoutADatabaseSucceedsInMemoryAndStoresNothing) {
  TempAppData app_data;
  // No restart() was made, so no database is open, and the rest of the test depends on that.
  ASSERT_FALSE(Database::instance().is_open());
  EXPECT_EQ(json_of(AppState::instance().update_settings(custom_settings())),
            json_of(custom_settings()));
  EXPECT_EQ(json_of(AppState::instance().settings()), json_of(custom_settings()));
  EXPECT_EQ(AppState::instance().recent_activity(10).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(app_data.folder() / "Halvorix"));
}

// update_settings holds AppState while it writes to Database; readers and writers of both, on
// several threads, must neither deadlock nor lose the last stored copy.
TEST(UpdateSettings, ConcurrentUseOfStateAndStoreEndsWithTheLastSettingsStored) {
  TempAppData app_data;
  ASSERT_NE(app_data.restart(), "");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) {
        AppSettings settings;
        // Thread and round together make each of the 400 themes different, so a stale stored copy
        // cannot look like the latest.
        settings.theme = "t" + std::to_string(t) + "-" + std::to_string(i);
        AppState::instance().update_settings(settings);
        (void)AppState::instance().toggle_module("network", i % 2 == 0);
        (void)get_setting("app_settings");
        (void)set_setting("other", settings.theme);
        (void)AppState::instance().recent_activity(5);
      }
    });
  }
  // A std::thread destroyed before it is joined ends the process, so nothing between its creation
  // and this line may leave the test early.
  for (auto& thread : threads) thread.join();
  // Only update_settings changes the theme, and it stores under the same lock, so the stored
  // theme is the one in memory.
  auto stored = get_setting("app_settings");
  // There are two layers: the read succeeded, and the key has a value. Both must hold before the
  // double dereference below.
  ASSERT_TRUE(stored && *stored);
  auto stored_json = ipc::parse_strict(**stored);
  ASSERT_TRUE(stored_json);
  EXPECT_EQ((*stored_json)["theme"], AppState::instance().settings().theme);
  // 4 threads with 100 rounds of two recorded changes make 800 entries, cut to the limit.
  EXPECT_EQ(AppState::instance().recent_activity(1000).size(), kActivityLimit);
}

TEST(ThreatAlerts, NoOperationAddsOne) {
  TempAppData app_data;
  AppState::instance().update_settings(custom_settings());
  ASSERT_TRUE(AppState::instance().toggle_module("firewall", true));
  EXPECT_TRUE(AppState::instance().threat_alerts().empty());
}

TEST(ThreatAlerts, OnlyTheFirstAlertOfEachKeyIsReported) {
  auto alert = [](std::string id, std::optional<std::string> key) {
    ThreatAlert a;
    a.id = std::move(id);
    a.dedupe_key = std::move(key);
    return a;
  };
  // 3 repeats k1 and 6 repeats k2, so both are dropped. A missing key matches nothing, so 2 and 5
  // both stay. An empty string does count as a key: 7 is kept and 8 is dropped.
  const std::vector<ThreatAlert> alerts = {
      alert("1", "k1"),          alert("2", std::nullopt),  alert("3", "k1"),
      alert("4", "k2"),          alert("5", std::nullopt),  alert("6", "k2"),
      alert("7", std::string()), alert("8", std::string()),
  };
  std::vector<std::string> ids;
  for (const auto& reported : reported_alerts(alerts)) ids.push_back(reported.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "4", "5", "7"}));
}

}  // namespace
}  // namespace hx::core
