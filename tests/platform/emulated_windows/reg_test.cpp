// The emulated reg against golden outputs written from the real tool's.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/emulated_windows/reg.h"
#include "platform/emulated_windows/tool_cases.h"
#include "support/source_paths.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace ew = platform::emulated_windows;

// Written with the short hive name, as callers type it. The tests also use the long form to show
// that both reach the same key.
const std::string kCryptography = "HKLM\\SOFTWARE\\Microsoft\\Cryptography";

std::filesystem::path fixture(const std::string& name) {
  return test::fixtures_dir() / "emulated_windows" / "reg" / name;
}

TEST(EmulatedReg, AnswersTheMachineGuidFromTheMachineId) {
  // The tool is given a fixture as its source of the machine id, so the GUID does not depend on
  // the machine running the test.
  auto reg = ew::make_reg_tool({fixture("machine-id")});
  // A trailing backslash is ignored, and leaving out /v lists the key's values, which here gives
  // the same output as naming the single one.
  expect_tool_cases(*reg,
                    {
                        {{"query", kCryptography, "/v", "MachineGuid"}, "machine-guid.txt"},
                        // The registry ignores case; reg prints the key as it is stored.
                        {{"QUERY", "hklm\\software\\microsoft\\cryptography", "/V", "machineguid"},
                         "machine-guid.txt"},
                        {{"query", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\", "/v",
                          "MachineGuid"},
                         "machine-guid.txt"},
                        {{"query", kCryptography}, "machine-guid.txt"},
                    });
}

TEST(EmulatedReg, UnknownValuesAndBadCommandLinesFailOnStandardError) {
  const std::string not_found =
      "ERROR: The system was unable to find the specified registry key or value.\r\n";
  const std::string syntax = "ERROR: Invalid syntax.\r\nType \"REG QUERY /?\" for usage.\r\n";
  auto reg = ew::make_reg_tool({fixture("machine-id")});
  struct Case {
    std::vector<std::string> args;
    std::string stderr_text;
  };
  // The first three lines are well formed but name nothing that exists: an unknown value, the same
  // path under another hive, and a parent key. The rest cannot be parsed: /v without a name, an
  // unknown switch, an unsupported verb and no words at all. Both groups exit with 1, so the
  // message is what tells them apart.
  const std::vector<Case> cases{
      {{"query", kCryptography, "/v", "MachineGuidX"}, not_found},
      {{"query", "HKCU\\SOFTWARE\\Microsoft\\Cryptography", "/v", "MachineGuid"}, not_found},
      {{"query", "HKLM\\SOFTWARE\\Microsoft"}, not_found},
      {{"query", kCryptography, "/v"}, syntax},
      {{"query", kCryptography, "/x", "MachineGuid"}, syntax},
      {{"add", kCryptography, "/v", "MachineGuid"}, syntax},
      {{}, syntax},
  };
  TempFolder folder;
  // One state serves all rows, since none of them changes anything.
  ew::EmulatedState state(ew::state_file_in(folder.path()));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto result = reg->run({"reg", c.args}, state);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exit_code, 1);
    EXPECT_EQ(result->stdout_text, "");
    EXPECT_EQ(result->stderr_text, c.stderr_text);
  }
}

const std::string kRun = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

void run_key_values(ew::StateDocument& d) {
  // The key is stored under the full hive name although kRun says HKCU, so the queries below also
  // test that translation. The reference stays valid while the two values are added under it.
  auto& run = d["registry"]["HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"];
  run["Updater"] = {{"type", "REG_SZ"},
                    {"data", "C:\\Users\\me\\AppData\\Roaming\\upd.exe --quiet"}};
  // A second value with a blank in its name and another type. It shows that a listing prints both,
  // and that a deletion leaves its neighbour alone.
  run["Sync Tool"] = {{"type", "REG_EXPAND_SZ"}, {"data", "%LOCALAPPDATA%\\sync\\sync.exe"}};
}

TEST(EmulatedReg, AnswersTheRunKeyFromTheEmulatedState) {
  auto reg = ew::make_reg_tool({fixture("machine-id")});
  // The same query succeeds or fails by the state alone: without run_key_values the key does not
  // exist and the exit code is 1. Value names match in any letter case.
  expect_tool_cases(*reg,
                    {
                        {{"query", kRun}, "run-key.txt", 0, run_key_values},
                        {{"query", kRun, "/v", "Updater"}, "run-updater.txt", 0, run_key_values},
                        {{"query", kRun, "/v", "updater"}, "run-updater.txt", 0, run_key_values},
                        {{"query", kRun, "/v", "Missing"}, "", 1, run_key_values},
                        {{"query", kRun}, "", 1},
                    });
}

TEST(EmulatedReg, DeletesOnlyTheNamedStoredValue) {
  TempFolder folder;
  ew::EmulatedState state(ew::state_file_in(folder.path()));
  ASSERT_TRUE(state.update(run_key_values));
  auto reg = ew::make_reg_tool({fixture("machine-id")});

  // Asks in capitals for a value stored as "Updater", so deleting must ignore case just as
  // querying does.
  auto deleted = reg->run({"reg", {"delete", kRun, "/v", "UPDATER", "/f"}}, state);
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->exit_code, 0);
  EXPECT_EQ(deleted->stdout_text, golden_output("reg", "completed.txt"));
  // Repeating the deletion must fail, which proves that the first one removed the value rather
  // than only reporting success.
  auto again = reg->run({"reg", {"delete", kRun, "/v", "Updater", "/f"}}, state);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->exit_code, 1);
  EXPECT_EQ(again->stderr_text,
            "ERROR: The system was unable to find the specified registry key or value.\r\n");
  auto rest = reg->run({"reg", {"query", kRun}}, state);
  ASSERT_TRUE(rest);
  // The key itself must survive with its other value, so both checks read the same listing.
  EXPECT_EQ(rest->stdout_text.find("Updater"), std::string::npos);
  EXPECT_NE(rest->stdout_text.find("Sync Tool"), std::string::npos);
}

TEST(EmulatedReg, RefusesDeletesItCannotDoAndChangesNothing) {
  const std::string syntax = "ERROR: Invalid syntax.\r\nType \"REG DELETE /?\" for usage.\r\n";
  struct Case {
    std::vector<std::string> args;
    std::string stderr_text;
  };
  // A deletion needs both a named value and /f; without /f the tool would have to ask, and /va or
  // a missing name would remove more than one value. The last row is well formed but aims at the
  // machine GUID, which may be read and not deleted.
  const std::vector<Case> cases{
      {{"delete", kRun, "/v", "Updater"}, syntax},
      {{"delete", kRun, "/va", "/f"}, syntax},
      {{"delete", kRun, "/f"}, syntax},
      {{"delete", kCryptography, "/v", "MachineGuid", "/f"}, "ERROR: Access is denied.\r\n"},
  };
  auto reg = ew::make_reg_tool({fixture("machine-id")});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // A new state for each row, so a change made by one could not hide in the starting point of
    // the next.
    TempFolder folder;
    ew::EmulatedState state(ew::state_file_in(folder.path()));
    ASSERT_TRUE(state.update(run_key_values));
    const auto before = state.read();
    auto result = reg->run({"reg", c.args}, state);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exit_code, 1);
    EXPECT_EQ(result->stderr_text, c.stderr_text);
    // Updater is present in the stored key, so a refused command that still deleted it would show
    // up here.
    EXPECT_EQ(state.read(), before);
  }
}

TEST(EmulatedReg, WithoutAUsableMachineIdTheValueIsMissing) {
  // One file exists with unusable content and the other does not exist. Both must end as a missing
  // value, never as a GUID made from bad input.
  for (const char* file : {"machine-id-invalid", "no-such-file"}) {
    SCOPED_TRACE(file);
    auto reg = ew::make_reg_tool({fixture(file)});
    expect_tool_cases(*reg, {{{"query", kCryptography, "/v", "MachineGuid"}, "", 1}});
  }
}

TEST(EmulatedReg, RemoteDesktopAndDefenderValuesFromTheRegistryArea) {
  const std::string terminal_server = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Terminal Server";
  const std::string defender = "HKLM\\SOFTWARE\\Microsoft\\Windows Defender\\Real-Time Protection";
  const std::string full_terminal_server =
      "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Terminal Server";
  const std::string full_defender =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows Defender\\Real-Time Protection";
  // Builds a setup that stores one value. The inner lambda copies key, name and value because it
  // runs after this call returns. Taking a StateDocument lets the same helper store a number, null
  // or text.
  auto set = [](std::string key, std::string name, ew::StateDocument value) {
    return [=](ew::StateDocument& d) { d["registry"][key][name] = value; };
  };
  auto reg = ew::make_reg_tool({fixture("machine-id")});
  // The first two rows have no setup, so they show the built-in defaults. The next two show that a
  // stored number takes their place. Null or text must not fall back to the default: the value
  // then counts as missing, with exit code 1.
  expect_tool_cases(
      *reg,
      {
          {{"query", terminal_server, "/v", "fDenyTSConnections"}, "deny-ts-connections-1.txt"},
          {{"query", defender, "/v", "DisableRealtimeMonitoring"}, "disable-realtime-0.txt"},
          {{"query", terminal_server, "/v", "fDenyTSConnections"},
           "deny-ts-connections-0.txt",
           0,
           set(full_terminal_server, "fDenyTSConnections", 0)},
          {{"query", defender, "/v", "DisableRealtimeMonitoring"},
           "disable-realtime-1.txt",
           0,
           set(full_defender, "DisableRealtimeMonitoring", 1)},
          // A value set to null, or to something no DWORD holds, is missing.
          {{"query", terminal_server, "/v", "fDenyTSConnections"},
           "",
           1,
           set(full_terminal_server, "fDenyTSConnections", nullptr)},
          {{"query", defender, "/v", "DisableRealtimeMonitoring"},
           "",
           1,
           set(full_defender, "DisableRealtimeMonitoring", "off")},
      });
}

TEST(EmulatedReg, MachineIdsBecomeLowerCaseGuids) {
  // Exactly 32 hexadecimal digits are required, cut into groups of 8, 4, 4, 4 and 12 and
  // lower-cased. One newline at the end is accepted, two are not. The cases around the limit have
  // 31 and 33 digits; the others contain dashes, a letter outside a to f, or nothing.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"3f2504e04f8911d39a0c0305e82c3301\n", "3f2504e0-4f89-11d3-9a0c-0305e82c3301"},
      {"ABCDEF0123456789ABCDEF0123456789", "abcdef01-2345-6789-abcd-ef0123456789"},
      {"3f2504e04f8911d39a0c0305e82c330", std::nullopt},
      {"3f2504e04f8911d39a0c0305e82c33011", std::nullopt},
      {"3f2504e0-4f89-11d3-9a0c-0305e82c33", std::nullopt},
      {"3f2504e04f8911d39a0c0305e82c330g", std::nullopt},
      {"3f2504e04f8911d39a0c0305e82c3301\n\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [machine_id, guid] : cases) {
    SCOPED_TRACE(machine_id);
    // Comparing the optionals covers both outcomes: a rejected id must give no value at all, which
    // is different from an empty string.
    EXPECT_EQ(ew::machine_guid_from_machine_id(machine_id), guid);
  }
}

}  // namespace
}  // namespace hx::test
