// The attack-surface snapshot from netstat outputs written from Windows's, and through the
// program with netstat run by the emulated host.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "fakes/fake_tool_runner.h"
#include "fakes/scoped_fake.h"
#include "flagship_fixture.h"
#include "modules/flagship/attack_surface.h"
#include "support/source_paths.h"

namespace hx::test {
namespace {

using ipc::Json;

// EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value: a
// file that does not open fails the test by name, and the caller goes on with empty text.
std::string netstat_fixture(const std::string& name) {
  std::ifstream in(test::fixtures_dir() / "flagship" / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps the snapshot's order and its repeats, so comparing the result checks both the order of the
// sockets and that one port met twice gives two items.
std::vector<std::string> ids(const flagship::AttackSurfaceSnapshot& snapshot) {
  std::vector<std::string> out;
  for (const auto& item : snapshot.items) out.push_back(item.id);
  return out;
}

// The expected scores fit a base of 10 plus points for each item. The quiet table scores the bare
// 10; two critical RDP sockets score 60, so 25 each; in the mixed table 95 - 10 - 2 * 25 leaves 35
// for the five items that are not critical.
TEST(AttackSurface, ScoresTheListeningPortsOfTheTable) {
  struct Case {
    std::string fixture;
    std::vector<std::string> ids;
    unsigned score;
    unsigned critical;
  };
  const std::vector<Case> cases{
      {"netstat-rdp.txt", {"exp-port-3389", "exp-port-3389"}, 60, 2},
      {"netstat-smb-rpc.txt",
       {"exp-port-135", "exp-port-445", "exp-port-135", "exp-port-445"},
       70,
       0},
      {"netstat-quiet.txt", {}, 10, 0},
      {"netstat-mixed.txt",
       {"exp-port-21", "exp-port-8080", "exp-port-5900", "exp-port-5432", "exp-port-3306",
        "exp-port-1433", "exp-port-23"},
       95,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto snapshot =
        flagship::snapshot_of(flagship::exposure_items(netstat_fixture(c.fixture)), "now");
    EXPECT_EQ(ids(snapshot), c.ids);
    EXPECT_EQ(snapshot.overall_exposure_score, c.score);
    EXPECT_EQ(snapshot.open_exposures, c.ids.size());
    EXPECT_EQ(snapshot.critical_exposures, c.critical);
  }
}

TEST(AttackSurface, ItemsCarryTheRuleWhateverAddressTheSocketListensOn) {
  const auto items = flagship::exposure_items(
      "  TCP    [::1]:3389             [::]:0                 LISTENING\r\n");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].asset, "0.0.0.0:3389 (RDP)");
  EXPECT_EQ(items[0].category, "open_port");
  EXPECT_EQ(items[0].severity, "critical");
  EXPECT_EQ(items[0].status, "open");
  EXPECT_EQ(items[0].recommended_action, "Restrict RDP access to trusted networks or use a VPN.");
}

TEST(AttackSurface, ManyExposuresCapTheScoreInsteadOfWrappingAround) {
  // From 19 sockets on the score must be exactly 100, so above a base of 10 a socket is worth at
  // least 5 whole points: 10 + 19 * 5 = 105. At 5 points, 52 sockets sum to 270, which eight bits
  // would turn into 14 before a cap could act.
  for (const std::size_t count : {19u, 20u, 52u, 60u, 300u}) {
    SCOPED_TRACE(count);
    std::string output;
    for (std::size_t i = 0; i < count; ++i)
      output += "  TCP    0.0.0.0:1433           0.0.0.0:0              LISTENING\r\n";
    const auto snapshot = flagship::snapshot_of(flagship::exposure_items(output), "now");
    EXPECT_EQ(snapshot.open_exposures, count);
    EXPECT_EQ(snapshot.overall_exposure_score, 100);
  }
}

TEST_F(FlagshipCommands, AnUnstartableNetstatGivesNoItemsAndTheBaseScore) {
  ASSERT_TRUE(state().set_unstartable("netstat", true));
  for (const char* command : {"get_attack_surface_snapshot", "refresh_attack_surface_snapshot"}) {
    const Json snapshot = success(command);
    EXPECT_EQ(snapshot["overall_exposure_score"], 10);
    EXPECT_EQ(snapshot["open_exposures"], 0);
    EXPECT_EQ(snapshot["critical_exposures"], 0);
    EXPECT_EQ(snapshot["items"], Json::array());
    EXPECT_TRUE(snapshot["last_updated"].get<std::string>().ends_with("+00:00"));
  }
}

// A listening socket of this test's own on 127.0.0.1:8080. When another program holds the port,
// that program's socket is the one netstat shows, which serves the test as well.
class Listener {
 public:
  explicit Listener(std::uint16_t port, std::uint32_t host = INADDR_LOOPBACK)
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(host);
    // The chain stops at the first call that fails, so errno still tells the caller why. The
    // descriptor may be open even when this is false, which is why the destructor tests fd_ and
    // not listening_.
    listening_ = fd_ >= 0 &&
                 ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 1) == 0;
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  bool listening() const { return listening_; }

 private:
  int fd_;
  bool listening_ = false;
};

TEST_F(FlagshipCommands, ASocketListeningOnTheProxyPortIsAnExposure) {
  Listener proxy(8080);
  if (!proxy.listening() && errno != EADDRINUSE) GTEST_SKIP() << "cannot listen on 8080";
  const Json snapshot = success("get_attack_surface_snapshot");
  bool found = false;
  for (const auto& item : snapshot["items"]) {
    if (item["id"] != "exp-port-8080") continue;
    found = true;
    EXPECT_EQ(item["asset"], "0.0.0.0:8080 (HTTP Proxy)");
    EXPECT_EQ(item["severity"], "medium");
  }
  EXPECT_TRUE(found) << snapshot.dump();
  // A lower bound, because other sockets of this machine may be in the table too: the base of 10
  // and at least 5 for this one.
  EXPECT_GE(snapshot["overall_exposure_score"].get<int>(), 15);
}

TEST_F(FlagshipCommands, SixtyRealListenersScoreOneHundred) {
  // One MSSQL port on sixty loopback addresses: 127.0.0.2 to 127.0.0.61.
  std::vector<std::unique_ptr<Listener>> listeners;
  for (std::uint32_t host = 2; host <= 61; ++host) {
    // The address is built in host byte order, 127 in the top byte and host in the lowest, so 2
    // gives 127.0.0.2. One port can be bound once on each address. The pointers are needed because
    // a Listener can be neither copied nor moved when the vector grows.
    listeners.push_back(std::make_unique<Listener>(1433, (127u << 24) | host));
    if (!listeners.back()->listening()) GTEST_SKIP() << "cannot listen on 127.0.0." << host;
  }
  const Json snapshot = success("refresh_attack_surface_snapshot");
  EXPECT_GE(snapshot["open_exposures"].get<unsigned>(), 60u);
  EXPECT_EQ(snapshot["overall_exposure_score"], 100);
}

TEST(AttackSurfaceCommand, SixtyListenersScoreOneHundred) {
  // The heading lines are part of the scripted output and must yield no item, as exactly 60
  // exposures are expected.
  std::string output =
      "\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign Address        "
      "State\r\n";
  for (int i = 0; i < 60; ++i)
    output += "  TCP    0.0.0.0:5900           0.0.0.0:0              LISTENING\r\n";
  ScopedFake<FakeToolRunner> runner;
  runner->on("netstat", {"-an"}, output);
  const auto snapshot = flagship::attack_surface_snapshot();
  EXPECT_EQ(snapshot.open_exposures, 60u);
  EXPECT_EQ(snapshot.overall_exposure_score, 100);
}

// The snapshot is no quick check: netstat gets the time any tool may take, not a check's.
TEST(AttackSurfaceCommand, NetstatHasTheWholeToolTimeLimit) {
  ScopedFake<FakeToolRunner> runner;
  runner->on("netstat", {"-an"}, "");
  flagship::attack_surface_snapshot();
  ASSERT_EQ(runner->requests().size(), 1u);
  EXPECT_EQ(runner->requests()[0].timeout, std::chrono::seconds(30));
}

}  // namespace
}  // namespace hx::test
