// The tunnel through the emulated WireGuard for Windows: connecting, disconnecting, taking over a
// running tunnel, the counters, and the key file that must stay the user's alone.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "modules/vpn/tunnel_control.h"
#include "platform/emulated_windows/wireguard_area.h"
#include "platform/tool_runner.h"
#include "support/temp_folder.h"
#include "support/text_pattern.h"
#include "vpn_fixture.h"

namespace hx::test {
namespace {

using ipc::Json;
namespace ew = platform::emulated_windows;

// Runs the connect, disconnect, status and statistics commands against the emulated host and
// compares three views: the reply, the host's list of tunnels and the files in the configuration
// folder. A connect needs a known server, an installed WireGuard and administrator rights, then
// makes a key, writes the configuration and starts the tunnel service. From the server's lookup
// on, a failure leaves the state "error" until a later call changes it. Status can take over a
// tunnel it did not start, so tests reset the process state or edit the host's state to produce
// that case.
constexpr const char* kFresh =
    R"({"status":"disconnected","server":null,"connected_at":null,"bytes_sent":0,)"
    R"("bytes_received":0,"current_ip":null,"original_ip":null})";
constexpr const char* kNotInstalled =
    "WireGuard is not installed. Download it at https://www.wireguard.com/install/";
constexpr const char* kNotElevated =
    "Administrator privileges required to manage VPN tunnels. Please restart the application as "
    "administrator.";

class Tunnel : public VpnCommands {
 protected:
  // Position 4 of the server list must stay uk-free-1, the default id of connect(), because
  // replies are compared with this entry.
  Json uk_server() { return success("get_vpn_servers")[4]; }
  Json status() { return success("get_vpn_status"); }
  Json stats() { return success("get_vpn_stats"); }
  // Reads the host's own state, so it shows what is really installed even where the command's
  // status says otherwise.
  std::vector<std::string> tunnels() { return ew::installed_tunnels(*windows_state().read()); }
  // Ready to connect: installed, elevated, and the public address changing with the tunnel.
  void ready() {
    // Tests that need one of these conditions to be absent set up the others by hand and do not
    // call this.
    install_wireguard();
    set_elevated(true);
    public_ip_is("198.51.100.1");
  }
  Json connect(const char* id = "uk-free-1") { return success("connect_vpn", {{"serverId", id}}); }
};

TEST_F(Tunnel, AFreshProcessIsDisconnectedWithNothingCounted) {
  EXPECT_EQ(status().dump(), kFresh);
  EXPECT_EQ(stats().dump(),
            R"({"total_data_sent_mb":0.0,"total_data_received_mb":0.0,"uptime_seconds":0,)"
            R"("connection_count":0})");
}

// The id must match exactly: another case or a trailing blank is enough to miss. local-wg, the id
// given to a tunnel taken over, cannot be connected to either. Unlike later failures, this one
// leaves the state "disconnected" and does not turn it into "error".
TEST_F(Tunnel, AnIdOutsideTheCatalogueChangesNothing) {
  ready();
  for (const char* id : {"UK-FREE-1", "uk-free-1 ", "local-wg", "custom-0000", ""}) {
    EXPECT_EQ(failure("connect_vpn", {{"serverId", id}}), std::string("Server not found: ") + id);
    EXPECT_EQ(status().dump(), kFresh);
  }
  EXPECT_TRUE(services_[0].requests().empty()) << "no lookup before the server is found";
  EXPECT_FALSE(std::filesystem::exists(config_folder()));
}

TEST_F(Tunnel, WithoutWireGuardTheStateIsAnErrorWithTheServerTried) {
  set_elevated(true);
  public_ip_is("198.51.100.1");
  EXPECT_EQ(failure("connect_vpn", {{"serverId", "uk-free-1"}}), kNotInstalled);
  // The status call looks for a running tunnel when the state is "error", finds none here and so
  // leaves the error in place.
  Json after = status();
  EXPECT_EQ(after["status"], "error");
  EXPECT_EQ(after["server"], uk_server());
  // The service would have answered, so null shows that the failed attempt stored no address.
  EXPECT_EQ(after["original_ip"], nullptr);
  EXPECT_EQ(stats()["connection_count"], 0);
}

// The rights are checked before the key is made. A later check would leave the configuration
// folder behind, which the test looks for.
TEST_F(Tunnel, WithoutAdministratorRightsNoKeyIsMadeAndNoFileWritten) {
  install_wireguard();
  public_ip_is("198.51.100.1");
  EXPECT_EQ(failure("connect_vpn", {{"serverId", "nl-free-1"}}), kNotElevated);
  EXPECT_EQ(status()["status"], "error");
  EXPECT_EQ(status()["server"]["id"], "nl-free-1");
  EXPECT_FALSE(std::filesystem::exists(config_folder()));
  EXPECT_TRUE(tunnels().empty());
}

TEST_F(Tunnel, ConnectsWithAnOwnerOnlyConfigurationAndCountsTheConnection) {
  ready();
  services_[0].answer("/", {R"({"ip":"198.51.100.1"})"});
  Json connected = connect();
  EXPECT_EQ(connected["status"], "connected");
  EXPECT_EQ(connected["server"], uk_server());
  EXPECT_EQ(connected["bytes_sent"], 0);
  EXPECT_EQ(connected["bytes_received"], 0);
  EXPECT_EQ(connected["original_ip"], "198.51.100.1");
  EXPECT_EQ(connected["current_ip"], "198.51.100.1");
  const std::string at = connected["connected_at"];
  // The time is in UTC with the offset written out as +00:00, not as Z; the fraction of a second
  // is optional.
  EXPECT_TRUE(test::matches_pattern(at, R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00)")) << at;
  EXPECT_EQ(status(), connected);
  EXPECT_EQ(stats()["connection_count"], 1);
  EXPECT_EQ(tunnels(), std::vector<std::string>{"hx0"});

  const auto file = config_folder() / "hx0.conf";
  // The file holds the private key, so both it and its folder admit the owner alone.
  EXPECT_EQ(mode_of(config_folder()), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
  const std::string text = read_file(file);
  // Only the private key varies from run to run: 43 Base64 characters and one =, the length of 32
  // bytes in Base64. It is captured so that it can be tried below.
  const test::TextPattern lines(
      "\\[Interface\\]\nPrivateKey = ([A-Za-z0-9+/]{43}=)\nAddress = 10.66.66.2/32\n"
      "DNS = 1.1.1.1, 8.8.8.8\nMTU = 1420\n\n\\[Peer\\]\n"
      "PublicKey = OKi0ro4aqbOxr39CmohrjzM7AG/RYI\\+6XFZyTRYNQHY=\n"
      "Endpoint = uk-lon-1.wg.halvorix.net:51820\n"
      "AllowedIPs = 0.0.0.0/0, ::/0\nPersistentKeepalive = 25\n");
  const auto key = lines.groups(text);
  ASSERT_TRUE(key) << "the eleven lines, byte for byte";
  platform::ToolRequest pubkey{"wg", {"pubkey"}};
  // wg pubkey reads the private key from its standard input, and group 1 is that key without the
  // rest of its line.
  pubkey.stdin_text = (*key)[1];
  auto accepted = platform::tool_runner().run(pubkey);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->exit_code, 0) << "wg takes the key";
}

TEST_F(Tunnel, BothAddressesComeFromTheLookupsBeforeAndAfter) {
  ready();
  // The first lookup finds the first service up, the second finds it gone and asks the second.
  services_[0].answer("/", {R"({"ip":"198.51.100.1"})"});
  services_[1].answer("/json", {R"({"ip":"203.0.113.7","country":"NL"})"});
  // The lookup before the tunnel must see the first service up and the one after it must not,
  // while connect() blocks this thread. So a second thread waits for the first request to be
  // recorded and then swaps the answer for one that is not JSON.
  std::thread switch_off([&] {
    while (services_[0].requests().empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    services_[0].answer("/", {"gone", "text/plain", 503});
  });
  Json connected = connect();
  // The thread uses the fixture by reference and must end before the test does.
  switch_off.join();
  EXPECT_EQ(connected["original_ip"], "198.51.100.1");
  EXPECT_EQ(connected["current_ip"], "203.0.113.7");

  // With no service answering both stay null, and the connection still stands.
  point_services_at(closed_loopback_base(), closed_loopback_base(), closed_loopback_base());
  // The disconnect frees the way for another tunnel, as a second one would be refused while the
  // first runs.
  success("disconnect_vpn");
  connected = connect("de-free-1");
  EXPECT_EQ(connected["status"], "connected");
  // The address remembered from the first connection is replaced by null, not carried over.
  EXPECT_EQ(connected["original_ip"], nullptr);
  EXPECT_EQ(connected["current_ip"], nullptr);
  // The count goes on across a disconnect: one for uk-free-1 and one for de-free-1.
  EXPECT_EQ(stats()["connection_count"], 2);
}

TEST_F(Tunnel, DisconnectKeepsTheOriginalAddressAndRemovesTheFolder) {
  ready();
  connect();
  Json disconnected = success("disconnect_vpn");
  EXPECT_EQ(disconnected.dump(),
            R"({"status":"disconnected","server":null,"connected_at":null,"bytes_sent":0,)"
            R"("bytes_received":0,"current_ip":null,"original_ip":"198.51.100.1"})");
  EXPECT_FALSE(std::filesystem::exists(config_folder()));
  EXPECT_TRUE(tunnels().empty());
  EXPECT_EQ(stats()["connection_count"], 1);

  // Nothing installed and no folder: still a clean "disconnected", and wireguard.exe not run.
  std::filesystem::remove_all(drive_c());
  set_unstartable("wireguard");
  // The whole reply is equal, so the original address also survives a second disconnect.
  EXPECT_EQ(success("disconnect_vpn"), disconnected);
}

// The two tools fail at different stages. wg fails while the key is made; wireguard fails when the
// tunnel is started from its configuration, so a file written by then has to be removed again.
TEST_F(Tunnel, AProgramThatCannotStartLeavesNoKeyFile) {
  const struct {
    const char* tool;
    const char* failure;
  } cases[] = {
      {"wg",
       "Key generation failed: Failed to generate private key: The system cannot find the file "
       "specified. (os error 2)"},
      {"wireguard",
       "Failed to start WireGuard tunnel: The system cannot find the file specified. (os error "
       "2)"},
  };
  ready();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    ASSERT_TRUE(windows_state().set_unstartable(c.tool, true));
    EXPECT_EQ(failure("connect_vpn", {{"serverId", "jp-free-1"}}), c.failure);
    EXPECT_EQ(status()["status"], "error");
    EXPECT_EQ(status()["server"]["id"], "jp-free-1");
    EXPECT_FALSE(std::filesystem::exists(config_folder() / "hx0.conf"));
    // Without this the next round would still fail at key generation and never reach wireguard.
    ASSERT_TRUE(windows_state().set_unstartable(c.tool, false));
  }
  EXPECT_EQ(stats()["connection_count"], 0);
  EXPECT_TRUE(tunnels().empty());
}

TEST_F(Tunnel, ARefusedTunnelServiceAnswersWireGuardsWords) {
  ready();
  connect();
  // A second connect while the tunnel runs: WireGuard refuses to install it twice.
  EXPECT_EQ(failure("connect_vpn", {{"serverId", "ca-free-1"}}),
            "WireGuard tunnel failed to start: Error: Tunnel already installed and running");
  // Both connects use this same path, so the refused one also takes away the file of the tunnel
  // that still runs.
  EXPECT_FALSE(std::filesystem::exists(config_folder() / "hx0.conf"));
  // The first tunnel still runs, so the next status call, finding "error", takes it over.
  Json after = status();
  EXPECT_EQ(after["status"], "connected");
  EXPECT_EQ(after["server"]["id"], "local-wg");
  EXPECT_EQ(after["server"]["name"], "hx0");
  // The one is the first connect; neither the refusal nor the takeover adds to it.
  EXPECT_EQ(stats()["connection_count"], 1);
}

TEST_F(Tunnel, PlantedLinksAreNeverFollowed) {
  ready();
  // The folder planted as a link to a folder of someone else's choosing.
  const auto elsewhere = temp_.path() / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  write_file(elsewhere / "keep.txt", "kept");
  // If the link were followed, the key file would be written into `elsewhere`. The connect fails
  // instead and does not replace the link.
  std::filesystem::create_directory_symlink(elsewhere, config_folder());
  EXPECT_EQ(failure("connect_vpn", {{"serverId", "sg-free-1"}}),
            "Failed to create config directory: Too many levels of symbolic links");
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "hx0.conf"));
  // Disconnect removes the link, not what it points to.
  success("disconnect_vpn");
  // symlink_status looks at the link itself, whereas exists() on the path would report on the
  // folder it points to.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(config_folder())));
  EXPECT_EQ(read_file(elsewhere / "keep.txt"), "kept");

  // The file planted as a link inside a folder of ours.
  std::filesystem::create_directory(config_folder());
  write_file(temp_.path() / "victim", "untouched");
  std::filesystem::create_symlink(temp_.path() / "victim", config_folder() / "hx0.conf");
  // A link in place of the file does not stop the connect: it gives way to a new regular file, and
  // its target keeps its text.
  EXPECT_EQ(connect("sg-free-1")["status"], "connected");
  EXPECT_EQ(read_file(temp_.path() / "victim"), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(config_folder() / "hx0.conf"));
  EXPECT_EQ(mode_of(config_folder() / "hx0.conf"), 0600u);
}

TEST_F(Tunnel, ARunningTunnelIsTakenOverAfterARestart) {
  ready();
  connect();
  vpn::reset_vpn_state();  // a new process: the tunnel service still runs
  // The service now gives another address, so the current address below must come from a lookup
  // made during the takeover.
  services_[0].answer("/", {R"({"ip":"203.0.113.99"})"});
  Json taken = status();
  EXPECT_EQ(taken["status"], "connected");
  EXPECT_EQ(taken["server"].dump(),
            R"({"id":"local-wg","name":"hx0","country":"Local","country_code":"WG",)"
            R"("city":"WireGuard","endpoint":"localhost","public_key":"","load":0,"ping":1,)"
            R"("protocol":"WireGuard","free":true})");
  EXPECT_EQ(taken["current_ip"], "203.0.113.99");
  // The new process never saw the address from before the tunnel, so it cannot name one.
  EXPECT_EQ(taken["original_ip"], nullptr);
  EXPECT_EQ(stats()["connection_count"], 0) << "a takeover is no connection";

  // Connected stays connected, whether or not a service still runs.
  ASSERT_TRUE(windows_state().update([](ew::StateDocument& d) { d.erase("wireguard"); }));
  EXPECT_EQ(status(), taken);
  EXPECT_EQ(success("disconnect_vpn")["status"], "disconnected");
}

TEST_F(Tunnel, ATunnelTheUserStartedIsTakenOverByItsName) {
  // The tunnel is put straight into the host's state, with WireGuard neither installed nor the
  // process elevated, so a takeover needs neither of them.
  ASSERT_TRUE(windows_state().update([](ew::StateDocument& d) {
    d["wireguard"]["tunnels"] = {{{"name", "office"}, {"endpoint", "203.0.113.7:51820"}}};
  }));
  public_ip_is("203.0.113.99");
  Json taken = status();
  EXPECT_EQ(taken["server"]["name"], "office");
  EXPECT_EQ(taken["server"]["country_code"], "WG");
  EXPECT_EQ(taken["current_ip"], "203.0.113.99");
  // With a service query that cannot start no tunnel is found, and nothing changes.
  set_unstartable("powershell");
  // Needed because a connected state is kept without another query; only after the reset does
  // status look for a tunnel and meet the failing one.
  vpn::reset_vpn_state();
  EXPECT_EQ(status().dump(), kFresh);
}

TEST_F(Tunnel, ADisconnectSentDuringAConnectEndsDisconnected) {
  ready();
  // The first lookup takes a while, so the disconnect arrives while the connect runs.
  services_[0].answer(
      "/", {R"({"ip":"198.51.100.1"})", "application/json", 200, std::chrono::milliseconds(1500)});
  // send() does not wait for the reply, which lets the test go on while the connect is held up by
  // its first lookup.
  harness_.send("connect_vpn", {{"serverId", "uk-free-1"}});
  while (services_[0].requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  harness_.send("disconnect_vpn");
  // A status call meanwhile neither waits nor takes the new tunnel over.
  Json during = status();
  EXPECT_EQ(during["status"], "connecting");
  EXPECT_EQ(during["server"]["id"], "uk-free-1");
  // The three replies belong to the connect, the disconnect and the status call in between.
  ASSERT_TRUE(harness_.wait_for_replies(3, std::chrono::seconds(30)));
  // The connect ran to its end first, then the disconnect; their replies may cross.
  std::multiset<std::string> answered;
  // A multiset ignores the order of arrival but still counts, so a status answered twice would be
  // noticed.
  for (const auto& reply : harness_.replies()) answered.insert(reply.value["status"]);
  EXPECT_EQ(answered, (std::multiset<std::string>{"connected", "connecting", "disconnected"}));
  EXPECT_EQ(status()["status"], "disconnected");
  EXPECT_TRUE(tunnels().empty());
}

// Lines are trimmed and compared with their case, and the first one that starts with the prefix
// decides, even if the name after it is empty. The prefix is then removed wherever it occurs, in a
// single pass: WireGuardTunnel$a$WireGuardTunnel$b gives a$b. Where a removal joins the pieces
// WireGu and ardTunnel$x into a new prefix, that one stays.
TEST(RunningTunnelName, IsTheFirstWireGuardTunnelServiceLine) {
  const struct {
    const char* output;
    std::optional<std::string> name;
  } cases[] = {
      {"WireGuardTunnel$hx0\r\n", "hx0"},
      {"  WireGuardTunnel$office  \r\nWireGuardTunnel$hx0\r\n", "office"},
      {"Spooler\r\nWireGuardTunnel$\r\nWireGuardTunnel$b\r\n", ""},
      {"WireGuardTunnelX\r\nWireGuardTunnel$a$WireGuardTunnel$b\n", "a$b"},
      {"WireGuardTunnel$WireGuWireGuardTunnel$ardTunnel$x", "WireGuardTunnel$x"},
      {"wireguardtunnel$hx0\r\n", std::nullopt},
      {"WireGuardManager\r\n", std::nullopt},
      {"\r\n\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // An empty name and no name are different results: the first is a tunnel found, the second
    // means none is running.
    EXPECT_EQ(vpn::running_tunnel_name(c.output), c.name);
  }
}

}  // namespace
}  // namespace hx::test
