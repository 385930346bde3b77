// The server catalogue, the requirements, the installer address and the ping of a catalogue
// server, through the dispatcher.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "fakes/fake_tool_runner.h"
#include "fakes/scoped_fake.h"
#include "modules/vpn/server_ping.h"
#include "platform/wireguard_values.h"
#include "support/source_paths.h"
#include "vpn_fixture.h"

namespace hx::test {
namespace {

using ipc::Json;

// Binary mode keeps the line endings as they are in the fixture, which matters because one case
// differs in just that. A missing file records a failure and yields empty text.
std::string ping_fixture(const std::string& name) {
  std::ifstream in(test::fixtures_dir() / "vpn" / "ping" / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(VpnCommands, ListsTheEightCatalogueServersInOrder) {
  Json servers = success("get_vpn_servers");
  ASSERT_EQ(servers.size(), 8u);
  const std::vector<std::string> ids = {"us-free-1", "nl-free-1", "jp-free-1", "de-free-1",
                                        "uk-free-1", "sg-free-1", "ca-free-1", "au-free-1"};
  // Sets drop duplicates, so a size of 8 at the end means that no two servers share a key or an
  // endpoint.
  std::set<std::string> keys, hosts;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const Json& server = servers[i];
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(server["id"], ids[i]);
    std::vector<std::string> members;
    for (const auto& item : server.items()) members.push_back(item.key());
    // The members are collected in the order they appear, so this pins their order as well as
    // their names.
    EXPECT_EQ(members,
              (std::vector<std::string>{"id", "name", "country", "country_code", "city", "endpoint",
                                        "public_key", "load", "ping", "protocol", "free"}));
    EXPECT_EQ(server["protocol"], "WireGuard");
    EXPECT_EQ(server["free"], true);
    const std::string endpoint = server["endpoint"];
    EXPECT_TRUE(endpoint.ends_with(":51820"));
    EXPECT_TRUE(platform::check_wireguard_endpoint(endpoint).has_value());
    EXPECT_TRUE(platform::check_wireguard_key(server["public_key"].get<std::string>()).has_value());
    keys.insert(server["public_key"]);
    hosts.insert(endpoint);
  }
  EXPECT_EQ(keys.size(), 8u);
  EXPECT_EQ(hosts.size(), 8u);
  EXPECT_EQ(servers[4].dump(),
            R"({"id":"uk-free-1","name":"UK Free #1","country":"United Kingdom",)"
            R"("country_code":"GB","city":"London","endpoint":"uk-lon-1.wg.halvorix.net:51820",)"
            R"("public_key":"OKi0ro4aqbOxr39CmohrjzM7AG/RYI+6XFZyTRYNQHY=","load":70,"ping":90,)"
            R"("protocol":"WireGuard","free":true})");
  EXPECT_EQ(servers[7]["name"], "Australia Free #1");
  EXPECT_EQ(servers[7]["load"], 50);
  EXPECT_EQ(servers[7]["ping"], 250);
}

TEST_F(VpnCommands, TheInstallerAddressIsWireGuardsWindowsInstaller) {
  EXPECT_EQ(success("get_wireguard_download_url"),
            "https://download.wireguard.com/windows-client/wireguard-installer.exe");
}

// The steps change one condition at a time and compare the whole answer, so a field that moved
// along with the wrong condition would show.
TEST_F(VpnCommands, RequirementsFollowTheInstallationAndTheAdministratorRight) {
  EXPECT_EQ(success("check_vpn_requirements").dump(),
            R"({"wireguard_installed":false,"admin_privileges":false,"wireguard_emulated":true})");
  set_elevated(true);
  EXPECT_EQ(success("check_vpn_requirements").dump(),
            R"({"wireguard_installed":false,"admin_privileges":true,"wireguard_emulated":true})");
  set_elevated(false);
  // An empty file is enough: the installation is recognised by the program being there, not by its
  // content.
  write_file(drive_c() / "Program Files (x86)" / "WireGuard" / "wireguard.exe", "");
  EXPECT_EQ(success("check_vpn_requirements").dump(),
            R"({"wireguard_installed":true,"admin_privileges":false,"wireguard_emulated":true})");
  set_elevated(true);
  // The right is still granted at this point, so the false comes only from net failing to start.
  set_unstartable("net");
  EXPECT_EQ(success("check_vpn_requirements").dump(),
            R"({"wireguard_installed":true,"admin_privileges":false,"wireguard_emulated":true})")
      << "a net that cannot start reads as not elevated";
}

TEST_F(VpnCommands, RequirementsSayWhetherWireGuardIsEmulated) {
  EXPECT_EQ(success("check_vpn_requirements")["wireguard_emulated"], true);
  // Replacing the emulated host's runner with another one turns the flag off. The answer for `net
  // session` is supplied because the command asks for the administrator right as well.
  auto real = std::make_shared<FakeToolRunner>();
  real->on("net", {"session"}, "", 2);
  platform::set_tool_runner(real);
  EXPECT_EQ(success("check_vpn_requirements")["wireguard_emulated"], false)
      << "WireGuard that runs for real";
}

TEST(PingAverage, ReadsTheAverageOfWindowsPingOutput) {
  // No average in the text gives no value instead of zero, so a caller can tell a missing answer
  // from a fast one.
  const struct {
    const char* fixture;
    std::optional<std::uint32_t> average;
  } cases[] = {
      {"english.txt", 12},
      {"german.txt", std::nullopt},
      {"unresolvable.txt", std::nullopt},
      {"timed-out.txt", std::nullopt},
      {"bare-line-feeds.txt", 5},
      {"first-average-wins.txt", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    EXPECT_EQ(vpn::ping_average(ping_fixture(c.fixture)), c.average);
  }
}

TEST(PingAverage, TakesOnlyAnUnsignedThirtyTwoBitNumber) {
  // The number is what follows the last equals sign, less surrounding blanks and one ms: `a = b =
  // 4294967295ms` gives 4294967295, the largest 32-bit value, and one more gives nothing instead
  // of wrapping to 0. One plus sign is accepted, two are not, and the word Average must be
  // capitalised.
  const struct {
    const char* line;
    std::optional<std::uint32_t> average;
  } cases[] = {
      {"Average = 7ms", 7},
      {"Average = +7ms", 7},
      {"Average=\t42\u00a0", 42},
      {"Average 13", std::nullopt},
      {"Averages: a = b = 4294967295ms", 4294967295u},
      {"Average = 4294967296ms", std::nullopt},
      {"Average = -1ms", std::nullopt},
      {"Average = 1 2ms", std::nullopt},
      {"Average = ms", std::nullopt},
      {"Average = ++1ms", std::nullopt},
      {"Average = 0x10ms", std::nullopt},
      {"Average = 5ms ms", std::nullopt},
      {"Average = \xff\xfe", std::nullopt},
      {"average = 5ms", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(vpn::ping_average(c.line), c.average);
  }
}

TEST_F(VpnCommands, PingAnswersTheAverageOrTheListedPing) {
  ScopedFake<FakeToolRunner> tools;
  // The host is the catalogue endpoint without its :51820, since ping takes no port.
  const std::vector<std::string> uk_ping = {"-n", "3", "-w", "1000", "uk-lon-1.wg.halvorix.net"};
  tools->on("ping", uk_ping, ping_fixture("english.txt"));
  EXPECT_EQ(success("ping_vpn_server", {{"serverId", "uk-free-1"}}), 12);
  // 90 is the ping listed for this server in the catalogue. It is the answer when the tool fails,
  // when its output has no readable average and when it times out.
  tools->on("ping", uk_ping, ping_fixture("unresolvable.txt"), 1);
  EXPECT_EQ(success("ping_vpn_server", {{"serverId", "uk-free-1"}}), 90);
  tools->on("ping", uk_ping, ping_fixture("german.txt"));
  EXPECT_EQ(success("ping_vpn_server", {{"serverId", "uk-free-1"}}), 90);
  tools->fail("ping", uk_ping, platform::ToolFailure::TimedOut);
  EXPECT_EQ(success("ping_vpn_server", {{"serverId", "uk-free-1"}}), 90);
  // A tool that cannot start is the one case here that ends in an error, with the tool's message
  // passed on unchanged.
  tools->fail("ping", uk_ping, platform::ToolFailure::CannotStart,
              "The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(failure("ping_vpn_server", {{"serverId", "uk-free-1"}}),
            "The system cannot find the file specified. (os error 2)");
  // Five commands made five runs, so no earlier result was reused.
  EXPECT_EQ(tools->count("ping", uk_ping), 5u);
}

TEST_F(VpnCommands, PingOfAServerNotInTheCatalogueRunsNoTool) {
  ScopedFake<FakeToolRunner> tools;
  // The id has to match a catalogue entry exactly: other capitals, ids outside the list and the
  // empty id are all refused with the id repeated.
  for (const char* id : {"UK-FREE-1", "custom-1", "local-wg", ""}) {
    EXPECT_EQ(failure("ping_vpn_server", {{"serverId", id}}),
              std::string("Server not found: ") + id);
  }
  // The argument's name is matched by case too, so serverid counts as missing and the error names
  // the expected key.
  EXPECT_EQ(failure("ping_vpn_server", {{"serverid", "uk-free-1"}}),
            "invalid args `serverId` for command `ping_vpn_server`: command ping_vpn_server "
            "missing required key serverId");
  // The lookup comes before the tool, so none of these calls reached ping.
  EXPECT_TRUE(tools->requests().empty());
}

}  // namespace
}  // namespace hx::test
