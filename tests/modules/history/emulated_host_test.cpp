// The history, the timeline and the configuration checks on the emulated Windows host: a seeded
// Security log imported when the program runs elevated, and a host whose Windows tools all fail
// to start.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "history_fixture.h"
#include "modules/scanner/scanner_commands.h"
#include "platform/emulated_windows/host.h"
#include "platform/time_text.h"
#include "support/test_sockets.h"

namespace hx::test {
namespace {

namespace ew = platform::emulated_windows;
using ipc::Json;

class EmulatedHost : public ::testing::Test {
 protected:
  EmulatedHost()
      : host_(std::make_shared<ew::EmulatedWindowsHost>(ew::state_file_in(folder_.path()))) {
    for (auto& tool : ew::builtin_tools()) host_->add(std::move(tool));
    platform::set_tool_runner(host_);
    history::reset_threat_history();
    history::register_history_commands(registry_);
    scanner::register_scanner_commands(registry_);
  }
  ~EmulatedHost() override {
    history::reset_threat_history();
    platform::set_tool_runner(nullptr);
  }

  Json success(const std::string& command, Json args = Json::object()) {
    return harness_.success(command, std::move(args));
  }

  ScopedFake<FixedClock> clock_{*platform::parse_rfc3339("2026-03-02T12:00:00Z")};
  TempFolder folder_;
  std::shared_ptr<ew::EmulatedWindowsHost> host_;
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

TEST_F(EmulatedHost, AnElevatedProgramImportsTheSecurityLog) {
  ASSERT_TRUE(host_->state().update([](ew::StateDocument& d) {
    d["elevated"] = true;
    d["event_log"]["Security"] = ew::StateDocument::parse(R"([
      {"id": 4625, "time": "2026-03-02T11:00:00Z",
       "data": {"TargetUserName": "admin", "IpAddress": "203.0.113.9", "WorkstationName": "-"}},
      {"id": 4688, "time": "2026-03-02T11:30:00Z",
       "data": {"NewProcessName": "C:\\Windows\\notepad.exe"}},
      {"id": 5157, "time": "2026-03-01T11:00:00Z", "data": {"Application": "too old"}},
      {"id": 4697, "time": "2026-03-02T11:45:00.500Z", "provider": "Service Control Manager",
       "data": {"ServiceName": "<evil & co>", "ServiceFileName": "C:\\x.exe"}}
    ])");
  }));
  const Json events = success("get_threat_history");
  ASSERT_EQ(events.size(), 2u);
  // The history reads the XML as text: data keeps wevtutil's escapes.
  EXPECT_EQ(events[0]["description"], "New service installed: &lt;evil &amp; co&gt; (C:\\x.exe)");
  EXPECT_EQ(events[0]["source"], "Service Control Manager");
  EXPECT_EQ(events[0]["timestamp"], "2026-03-02T11:45:00.500Z");
  EXPECT_EQ(events[1]["description"], "Failed login attempt for user 'admin' from 203.0.113.9");
  EXPECT_EQ(events[1]["source"], "Security-Auditing");
  // The emulated host's log: its records, said so by each event and by the statistics.
  for (const Json& event : events) EXPECT_EQ(event["emulated"], true) << event["description"];
  EXPECT_EQ(success("get_threat_stats")["emulated"], true);
  const Json added = success("add_threat_event", {{"threatType", "malware"},
                                                  {"severity", "high"},
                                                  {"source", "test"},
                                                  {"description", "added"}});
  EXPECT_EQ(added["emulated"], false);
}

TEST_F(EmulatedHost, ANotElevatedProgramStartsWithTheSamples) {
  const Json events = success("get_threat_history");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["source"], "Windows Firewall");
  // Samples are read from nowhere, the emulated host included.
  for (const Json& event : events) EXPECT_EQ(event["emulated"], false);
  EXPECT_EQ(success("get_threat_stats")["emulated"], false);
}

TEST_F(EmulatedHost, WithoutItsToolsOnlyTheProbesTheSamplesAndAnEmptyTimeline) {
  for (const char* tool : {"net", "netsh", "netstat", "reg", "tasklist", "wevtutil"})
    ASSERT_TRUE(host_->state().set_unstartable(tool, true));
  ASSERT_TRUE(host_->state().set_elevated(true));
  std::vector<std::string> titles;
  for (const Json& finding : success("get_vulnerabilities"))
    titles.push_back(finding["title"].get<std::string>());
  std::vector<std::string> probes;
  if (::geteuid() == 0)
    probes = {"System Programs Directory Has Weak Permissions",
              "System Configuration Directory Has Weak Permissions"};
  EXPECT_EQ(titles, probes);
  EXPECT_EQ(success("get_edr_timeline"), Json::array());
  EXPECT_EQ(success("get_threat_history").size(), 3u);
}

TEST_F(EmulatedHost, AFreshMachineHasAWeakPasswordPolicyAndNothingElseOfTheTools) {
  std::vector<std::string> titles;
  for (const Json& finding : success("get_vulnerabilities")) {
    const std::string title = finding["title"].get<std::string>();
    // Ports the machine really listens on may come first; the probes end the list.
    if (title.find(" Port ") == std::string::npos && title.find("Directory") == std::string::npos)
      titles.push_back(title);
  }
  EXPECT_EQ(titles, std::vector<std::string>{"Weak Minimum Password Length"});
}

// The host's firewall, accounts and registry are its records; the sockets the emulated netstat
// lists and the folders probed are this computer's.
TEST_F(EmulatedHost, FindingsSayWhichAreTheEmulatedHostsRecords) {
  ASSERT_TRUE(host_->state().update([](ew::StateDocument& d) {
    d["firewall"]["profiles"]["Public"] = false;
    d["firewall"]["profiles"]["Private"] = false;
    d["firewall"]["profiles"]["Domain"] = false;
  }));
  // PostgreSQL's port on loopback: ours, or already someone's, so listened on either way.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(5432);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ours = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(fd, 1) == 0;
  const TestSocket listening(fd);
  ASSERT_TRUE(ours || errno == EADDRINUSE);
  std::map<std::string, bool> emulated;
  for (const Json& finding : success("get_vulnerabilities"))
    emulated[finding["title"].get<std::string>()] = finding["emulated"].get<bool>();
  EXPECT_EQ(emulated["Windows Firewall Disabled"], true);
  EXPECT_EQ(emulated["Weak Minimum Password Length"], true);
  EXPECT_EQ(emulated.at("PostgreSQL Database Port 5432 Open"), false);
  if (::geteuid() == 0) {
    EXPECT_EQ(emulated.at("System Configuration Directory Has Weak Permissions"), false);
  }
}

}  // namespace
}  // namespace hx::test
