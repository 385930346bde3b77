// The emulated PowerShell: the exact scripts the product runs, and nothing else. The event query
// counts blocked connections; the tunnel query lists the running WireGuard tunnel services.

#include <gtest/gtest.h>

#include "platform/emulated_windows/tool_cases.h"
#include "support/temp_folder.h"

namespace hx::platform::emulated_windows {
// Kept in the named namespace so that it refers to the tool's own factory; within the unnamed one
// it would be a separate function without a definition.
std::unique_ptr<EmulatedTool> make_powershell_tool();

namespace {

// Compared as a whole string, so each blank and quote counts. Its -MaxEvents 100 puts a ceiling on
// the answer.
constexpr const char* kBlockedConnections =
    "(Get-WinEvent -FilterHashtable @{LogName='Security';Id=5157} -MaxEvents 100 "
    "-ErrorAction SilentlyContinue | Measure-Object).Count";

// An elevated session whose Security log holds `blocked` events 5157 among others.
auto security_log(int blocked, bool elevated = true) {
  // Captures by copy because the returned function runs after this call has ended, when the
  // parameters are gone.
  return [=](StateDocument& document) {
    document["elevated"] = elevated;
    auto& log = document["event_log"]["Security"];
    log = StateDocument::array();
    for (int i = 0; i < blocked; ++i) {
      // A neighbouring event goes in before each counted one, so a query that counted all entries
      // would be wrong: for 57 blocked connections the log holds 57 + 57 + 1 = 115 entries.
      log.push_back({{"id", 5156}});
      log.push_back({{"id", 5157}, {"time", "2026-03-01T10:00:00Z"}});
    }
    log.push_back({{"id", "5157"}});  // not a number: not that event
  };
}

TEST(EmulatedPowerShell, CountsTheBlockedConnectionEventsAnAdministratorMayRead) {
  auto powershell = make_powershell_tool();
  const std::vector<std::string> query = {"-NoProfile", "-Command", kBlockedConnections};
  // With 150 events the answer is 100, the limit in the script. An unreadable log, a missing one
  // or one of the wrong type gives 0 and exit code 0, as the script silences errors. Any other
  // script fails with no output, even when it differs by one trailing blank or lacks -NoProfile.
  test::expect_tool_cases(
      *powershell, {
                       {query, "count-57.txt", 0, security_log(57)},
                       {query, "count-100.txt", 0, security_log(150)},
                       {query, "count-0.txt", 0, security_log(0)},
                       {query, "count-0.txt", 0},
                       {query, "count-0.txt", 0, security_log(57, false)},
                       {query, "count-0.txt", 0,
                        [](StateDocument& d) {
                          // Elevation is set here so that the broken log alone accounts for the 0.
                          d["elevated"] = true;
                          d["event_log"] = "broken";
                        }},
                       {{"-NoProfile", "-Command", "Get-Process"}, "", 1},
                       {{"-Command", kBlockedConnections}, "", 1},
                       {{"-NoProfile", "-Command", std::string(kBlockedConnections) + " "}, "", 1},
                       {{}, "", 1},
                   });
}

constexpr const char* kTunnelQuery =
    "Get-Service | Where-Object { $_.Name -like 'WireGuardTunnel$*' -and $_.Status -eq "
    "'Running' } | ForEach-Object { $_.Name }";

// Two of the four entries are usable. One is a string and one has no name, and both must be passed
// over without losing "office", which comes after them.
void two_tunnels(StateDocument& d) {
  d["wireguard"]["tunnels"] = {{{"name", "hx0"}, {"endpoint", "vpn.example.net:51820"}},
                               "not a tunnel",
                               {{"endpoint", "nameless.example.net:51820"}},
                               {{"name", "office"}, {"endpoint", "203.0.113.7:51820"}}};
}

// Puts text where an object is expected. The query must treat it as having no tunnels instead of
// failing.
void broken_area(StateDocument& d) {
  d["wireguard"] = "not an area";
}

TEST(EmulatedPowerShell, AnswersItsKnownScriptsAndFailsAnyOther) {
  auto powershell = make_powershell_tool();
  // Having no tunnels is a normal answer, empty with exit code 0. An unknown script is also empty
  // but exits with 1, so only the code tells the two apart. The failing rows have tunnels in the
  // state, to show that none leak into the answer.
  test::expect_tool_cases(
      *powershell,
      {
          {{"-NoProfile", "-Command", kTunnelQuery}, "running-tunnels.txt", 0, two_tunnels},
          {{"-NoProfile", "-Command", kTunnelQuery}, "", 0},
          {{"-NoProfile", "-Command", kTunnelQuery}, "", 0, broken_area},
          {{"-NoProfile", "-Command", "Get-Service"}, "", 1, two_tunnels},
          {{"-Command", kTunnelQuery}, "", 1, two_tunnels},
          {{"-NoProfile", "-Command", std::string(kTunnelQuery) + " "}, "", 1, two_tunnels},
          {{}, "", 1},
      });
}

constexpr const char* kDefender =
    "Get-MpComputerStatus | Select-Object -Property AMServiceEnabled,AntivirusEnabled,"
    "RealTimeProtectionEnabled,AntivirusSignatureLastUpdated | Format-List";
constexpr const char* kScreenSaver =
    "Get-ItemProperty -Path 'HKCU:\\Control Panel\\Desktop' -Name "
    "ScreenSaverIsSecure,ScreenSaveTimeOut -ErrorAction SilentlyContinue | Format-List";
// The state names the hive in full, while the script writes HKCU:, so the emulator has to map one
// to the other.
constexpr const char* kDesktop = "HKEY_CURRENT_USER\\Control Panel\\Desktop";
constexpr const char* kRealTime =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows Defender\\Real-Time Protection";

TEST(EmulatedPowerShell, DefenderAndScreenSaverInFormatList) {
  auto powershell = make_powershell_tool();
  // A fixed time keeps the golden output the same on any day. It is a named lambda so that the
  // real-time case can build on it.
  auto signature = [](StateDocument& d) {
    d["defender"]["signature_last_updated"] = "3/1/2026 4:12:09 AM";
  };
  // In the last row the null removes only ScreenSaverIsSecure, so the other value must still be
  // listed by itself.
  test::expect_tool_cases(
      *powershell,
      {
          {{"-NoProfile", "-Command", kDefender}, "defender-on.txt", 0, signature},
          // No time recorded: the value is empty at any clock, not a made-up update of today.
          {{"-NoProfile", "-Command", kDefender}, "defender-no-signature.txt"},
          {{"-NoProfile", "-Command", kDefender},
           "defender-realtime-off.txt",
           0,
           [&](StateDocument& d) {
             // Capturing signature by reference is sound here, because the cases run before this
             // function returns.
             signature(d);
             d["defender"]["antivirus_enabled"] = false;
             // Real-time protection is governed by the registry value, where 1 means disabled,
             // while the antivirus flag on the line above comes from the defender area. The row
             // sets both, so both sources must be read.
             d["registry"][kRealTime]["DisableRealtimeMonitoring"] = 1;
           }},
          {{"-NoProfile", "-Command", kScreenSaver}, "screensaver-fresh.txt"},
          {{"-NoProfile", "-Command", kScreenSaver},
           "screensaver-secure-1200.txt",
           0,
           [](StateDocument& d) {
             // Both values are registry strings, so the numbers are stored as text.
             d["registry"][kDesktop]["ScreenSaverIsSecure"] = {{"type", "REG_SZ"}, {"data", "1"}};
             d["registry"][kDesktop]["ScreenSaveTimeOut"] = {{"type", "REG_SZ"}, {"data", "1200"}};
           }},
          {{"-NoProfile", "-Command", kScreenSaver},
           "screensaver-timeout-only.txt",
           0,
           [](StateDocument& d) { d["registry"][kDesktop]["ScreenSaverIsSecure"] = nullptr; }},
      });
}

// The path comes from an environment variable, so the script stays constant and can be matched
// whole. -LiteralPath keeps brackets and stars in a path from acting as wildcards.
constexpr const char* kSignatureScript =
    "$sig = Get-AuthenticodeSignature -LiteralPath $env:HX_SIG_PATH; $sig | Select-Object "
    "-Property Status, @{Name='Signer';Expression={$_.SignerCertificate.Subject}}, "
    "@{Name='Thumbprint';Expression={$_.SignerCertificate.Thumbprint}} | ConvertTo-Json -Compress";

// The signature check of `path` as the product asks for it: the path only in the environment.
ToolRequest signature_check(const std::string& path) {
  return {"powershell",
          {"-NoProfile", "-NonInteractive", "-Command", kSignatureScript},
          std::nullopt,
          kToolTimeLimit,
          {"HX_SIG_PATH=" + path}};
}

TEST(EmulatedPowerShell, AnswersSignatureChecksFromTheSignatureTable) {
  test::TempFolder files;
  // An apostrophe, brackets, a star and a blank in one name: each would change the meaning of a
  // path pasted into a script or expanded as a pattern.
  const std::string listed = (files.path() / "it's [a]*.exe").string();
  const std::string text_status = (files.path() / "text.exe").string();
  const std::string changed = (files.path() / "changed.exe").string();
  const std::string unlisted = (files.path() / "plain.exe").string();
  // These four exist on disk, so "unlisted" gives an unsigned file rather than a missing one. Only
  // gone.exe is never written.
  for (const auto& file : {listed, text_status, changed, unlisted}) test::write_file(file, "MZ");
  const std::string missing = (files.path() / "gone.exe").string();
  const StateDocument microsoft = {{"status", 0},
                                   {"subject", "CN=Microsoft Windows, O=Microsoft Corporation"},
                                   {"thumbprint", "AB12"}};
  test::TempFolder folder;
  EmulatedState state(state_file_in(folder.path()));
  ASSERT_TRUE(state.update([&](StateDocument& d) {
    d["authenticode"][listed] = microsoft;
    d["authenticode"][listed]["sha256"] = nullptr;  // no digest to hold the content to
    d["authenticode"][changed] = microsoft;
    // The right length for a SHA-256 in hexadecimal but not the digest of the content written
    // above, so an entry that is otherwise valid must be reported as a mismatch.
    d["authenticode"][changed]["sha256"] = std::string(64, '0');
    // The status may be given as text as well as by number. The quotes and comma in the subject
    // test the escaping in the JSON output.
    d["authenticode"][text_status] = {{"status", "Valid"}, {"subject", "CN=\"Example, Ltd\""}};
  }));
  // Only the missing file is an error of the command. A bad or absent signature is an answer, with
  // exit code 0 and nothing on standard error.
  const struct {
    std::string path;
    const char* golden;
    int exit_code;
    std::string stderr_text;
  } cases[] = {
      {listed, "signature-valid.txt", 0, ""},
      {text_status, "signature-status-text.txt", 0, ""},
      {changed, "signature-hash-mismatch.txt", 0, ""},
      {unlisted, "signature-not-signed.txt", 0, ""},
      {missing, "signature-nothing.txt", 1,
       "Get-AuthenticodeSignature : Cannot find path '" + missing +
           "' because it does not exist.\r\n"},
  };
  auto powershell = make_powershell_tool();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto ran = powershell->run(signature_check(c.path), state);
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->exit_code, c.exit_code);
    EXPECT_EQ(ran->stdout_text, test::golden_output("powershell", c.golden));
    EXPECT_EQ(ran->stderr_text, c.stderr_text);
  }
  // Without the variable there is no path to check, so the output must be the same as for a
  // missing file.
  ToolRequest without_path = signature_check(listed);
  without_path.environment.clear();
  EXPECT_EQ(powershell->run(without_path, state)->stdout_text,
            test::golden_output("powershell", "signature-nothing.txt"));
  ToolRequest three_arguments = signature_check(listed);
  // Removes -NonInteractive, the second argument. The script must be recognised with or without
  // it.
  three_arguments.args.erase(three_arguments.args.begin() + 1);
  EXPECT_EQ(powershell->run(three_arguments, state)->stdout_text,
            test::golden_output("powershell", "signature-valid.txt"));
}

}  // namespace
}  // namespace hx::platform::emulated_windows
