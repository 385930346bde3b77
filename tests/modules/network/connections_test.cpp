// The connection list: records from netstat's table with process names, host names from the
// cache, the 200 cap, the failure text; and this machine's own sockets through the emulated host.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "fakes/fake_system_info.h"
#include "fakes/fake_tool_runner.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/encode.h"
#include "modules/network/connections.h"
#include "modules/network/hostname_cache.h"
#include "network_test_support.h"
#include "platform/emulated_windows/host.h"
#include "platform/time_text.h"
#include "support/temp_folder.h"
#include "support/test_sockets.h"

namespace hx::network {
namespace {

using test::NetworkTest;

// Feeds netstat text to the connection listing and checks the records that come out: addresses,
// process names, cached host names, ids, order and the limit of 200. The first fixture replaces
// the process list, the tool runner and the clock, so its results depend only on the given text.
// The second installs the emulated host and opens real sockets, then looks for them in the table
// that the host's netstat prints. There the table is filtered before parsing, because the limit
// could otherwise drop the sockets under test.
platform::ProcessSample process(std::uint32_t pid, std::string name) {
  return {pid, std::nullopt, std::move(name), std::nullopt, 0, 0};
}

class Connections : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    // Only these four ids have names. A row with another process id falls back to "PID:" and the
    // number, which several tests rely on.
    machine_->set_processes({process(4, "System"), process(980, "svchost.exe"),
                             process(4120, "node.exe"), process(5428, "chrome.exe")});
  }

  std::vector<NetworkConnection> listing(const std::string& netstat_output) {
    tools_->on("netstat", {"-ano"}, netstat_output);
    auto connections = get_connections();
    // A helper that returns a value can't use ASSERT, so a failure is recorded here and an empty
    // list returned; callers assert the size before they index into it.
    EXPECT_TRUE(connections) << (connections ? "" : connections.error());
    return connections.value_or(std::vector<NetworkConnection>{});
  }

  test::ScopedSystemInfo machine_;
  test::ScopedFake<test::FakeToolRunner> tools_;
  // A fixed time makes established_at comparable: 10:11:12.5Z comes out as 10:11:12.500+00:00.
  test::ScopedFake<test::FixedClock> clock_{*platform::parse_rfc3339("2026-03-01T10:11:12.5Z")};
};

TEST_F(Connections, MakesOneRecordPerRowNamedAfterItsProcess) {
  auto connections = listing(test::netstat_fixture("windows-ano.txt"));
  ASSERT_EQ(connections.size(), 13u);
  const auto& listener = connections[0];
  EXPECT_EQ(listener.process_name, "svchost.exe");
  EXPECT_EQ(listener.process_id, 980u);
  EXPECT_EQ(listener.local_address, "0.0.0.0");
  EXPECT_EQ(listener.local_port, 135);
  EXPECT_EQ(listener.remote_address, "0.0.0.0");
  EXPECT_EQ(listener.remote_port, 0);
  EXPECT_EQ(listener.protocol, "TCP");
  EXPECT_EQ(listener.state, "LISTENING");
  EXPECT_EQ(listener.established_at, "2026-03-01T10:11:12.500+00:00");
  // Process ids 0 and 7312 are not in the list from SetUp, so the number stands in for the name.
  EXPECT_EQ(connections[4].process_name, "PID:0");
  EXPECT_EQ(connections[5].process_name, "PID:7312");
  const auto& udp = connections[9];
  EXPECT_EQ(udp.protocol, "UDP");
  EXPECT_EQ(udp.state, "");
  EXPECT_EQ(udp.remote_address, "0.0.0.0");
  EXPECT_EQ(udp.remote_port, 0);
  EXPECT_EQ(udp.process_name, "PID:1696");
  // netstat -ano prints no byte counts, so both stay zero, and no host name has been remembered in
  // this test.
  for (const auto& connection : connections) {
    EXPECT_EQ(connection.bytes_sent, 0u);
    EXPECT_EQ(connection.bytes_received, 0u);
    EXPECT_FALSE(connection.remote_hostname);
  }
}

TEST_F(Connections, EveryRecordOfEveryListingHasANewId) {
  std::set<std::string> ids;
  for (int listing_number = 0; listing_number < 2; ++listing_number) {
    for (const auto& connection : listing(test::netstat_fixture("windows-ano.txt"))) {
      // 36 characters is the length of a UUID in its usual text form.
      EXPECT_EQ(connection.id.size(), 36u);
      ids.insert(connection.id);
    }
  }
  // Two listings of 13 rows make 26 ids; one repeated within or across the listings would make the
  // set smaller.
  EXPECT_EQ(ids.size(), 26u);
}

TEST_F(Connections, AResolvedRemoteNameIsShownAndOtherwiseLeftOut) {
  remember_hostname("52.230.222.68", "edge.example.net");
  // A remembered lookup without a result must not show up as an empty name.
  remember_hostname("140.82.112.25", std::nullopt);  // looked up, no name
  auto connections = listing(test::netstat_fixture("windows-ano.txt"));
  ASSERT_EQ(connections.size(), 13u);
  EXPECT_EQ(connections[3].remote_hostname, "edge.example.net");
  EXPECT_FALSE(connections[4].remote_hostname);

  auto named = ipc::encode(connections[3]);
  auto unnamed = ipc::encode(connections[4]);
  std::vector<std::string> keys;
  for (const auto& [key, value] : unnamed.items()) keys.push_back(key);
  // The keys are compared in order, so the encoder must keep the field order. An absent host name
  // is left out altogether rather than written as null: 12 keys here, 13 in the named record,
  // where it comes last.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "process_name", "process_id", "local_address",
                                      "local_port", "remote_address", "remote_port", "protocol",
                                      "state", "bytes_sent", "bytes_received", "established_at"}));
  EXPECT_EQ(named.size(), 13u);
  EXPECT_EQ(named.back(), "edge.example.net");
  EXPECT_EQ(named.items().begin().key(), "id");
}

// `count` rows, every third one established, processes named in falling order so that the sort
// has something to do.
std::string table_of(int count) {
  std::ostringstream out;
  out << "\r\nActive Connections\r\n\r\n  Proto  Local Address  Foreign Address  State  PID\r\n";
  for (int i = 0; i < count; ++i) {
    // Ports rise with the row number, so a port tells where its row stood in the table. Process
    // ids run from 10000 down to 9994 and repeat every seven rows; none has a name, and as text
    // "PID:10000" sorts before "PID:9994".
    out << "  TCP    10.0.0.1:" << 1000 + i << "  10.0.0.2:80  "
        << (i % 3 == 0 ? "ESTABLISHED" : "TIME_WAIT") << "  " << 10'000 - i % 7 << "\r\n";
  }
  return out.str();
}

TEST_F(Connections, MoreThan200RecordsKeepTheEstablishedOnesFirstByProcessName) {
  auto connections = listing(table_of(201));
  ASSERT_EQ(connections.size(), 200u);
  // 67 established rows, then the others; within each, by name, and by table order within a name.
  auto established_end = std::find_if(connections.begin(), connections.end(),
                                      [](const auto& c) { return c.state != "ESTABLISHED"; });
  // Rows 0, 3, 6 up to 198 are established, which makes 67. Of the other 134, one has to go to
  // reach 200.
  EXPECT_EQ(established_end - connections.begin(), 67);
  EXPECT_TRUE(std::all_of(established_end, connections.end(),
                          [](const auto& c) { return c.state == "TIME_WAIT"; }));
  auto by_name_then_port = [](const NetworkConnection& a, const NetworkConnection& b) {
    return std::tie(a.process_name, a.local_port) < std::tie(b.process_name, b.local_port);
  };
  // Ports follow table order, so sorting by name and then port also proves that rows with equal
  // names keep their order.
  EXPECT_TRUE(std::is_sorted(connections.begin(), established_end, by_name_then_port));
  EXPECT_TRUE(std::is_sorted(established_end, connections.end(), by_name_then_port));
  // The one left out is the last TIME_WAIT row in that order: the highest name, the last port.
  std::set<std::uint16_t> ports;
  for (const auto& c : connections) ports.insert(c.local_port);
  // Row 197 has process id 10000 - 197 % 7 = 9999 and, as 197 % 3 is 2, the state TIME_WAIT. The
  // next row with that id would be 204, beyond the table.
  EXPECT_FALSE(ports.contains(1000 + 197)) << "PID:9999 is the highest name, 1197 its last row";
}

TEST_F(Connections, Exactly200RecordsStayInTableOrder) {
  auto connections = listing(table_of(200));
  ASSERT_EQ(connections.size(), 200u);
  // At the limit nothing has to be dropped, so no sorting takes place, although the table mixes
  // both states.
  for (std::size_t i = 0; i < connections.size(); ++i)
    EXPECT_EQ(connections[i].local_port, 1000 + i);
}

TEST_F(Connections, ANetstatThatCannotStartFailsAndOneThatPrintsNothingListsNothing) {
  tools_->fail("netstat", {"-ano"}, platform::ToolFailure::CannotStart,
               "The system cannot find the file specified. (os error 2)");
  auto failed = get_connections();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "Failed to run netstat: The system cannot find the file specified. (os error 2)");

  // Only a tool that can't start is an error. One that runs and ends with code 1 still has its
  // output read, here an empty one.
  tools_->on("netstat", {"-ano"}, "", 1, "broken");
  auto empty = get_connections();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // Neither byte is valid UTF-8 here: FF never is, and C3 needs a continuation byte, which "(" is
  // not. Each is replaced by U+FFFD and its row is kept, with port 0 where the port no longer
  // reads as a number.
  tools_->on("netstat", {"-ano"},
             "  TCP 0.0.0.0:1\xFF 0.0.0.0:0 LISTENING 980\r\n  UDP \xC3(:1 *:* 4\r\n");
  auto invalid = get_connections();
  ASSERT_TRUE(invalid);
  ASSERT_EQ(invalid->size(), 2u);
  EXPECT_EQ((*invalid)[0].local_port, 0) << "1 and a replacement character is no port";
  EXPECT_EQ((*invalid)[1].local_address, "\xEF\xBF\xBD(");
}

// The real thing: sockets of this test in the table of the emulated host's netstat.
class ConnectionsOfThisMachine : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    // Comes after the base set-up, so that the emulated host is the one in place when the test
    // runs.
    platform::emulated_windows::install_emulated_windows_host(state_.path(), notes_);
  }
  void TearDown() override {
    // The host was given notes_ and the path of state_, which are destroyed with the fixture, so
    // the runner is reset while they still exist.
    platform::set_tool_runner(nullptr);
    NetworkTest::TearDown();
  }

  // The table's heading and the rows that mention one of `ports`: a busy machine has more
  // sockets than the listing keeps, and the cap would hide the quiet ones of this test.
  static std::string rows_with(const std::string& table, const std::vector<std::uint16_t>& ports) {
    std::string kept;
    std::istringstream lines(table);
    int number = 0;
    for (std::string line; std::getline(lines, line); ++number) {
      // The first four lines are the heading: a blank line, the title, another blank line and the
      // column names.
      bool ours = number < 4;
      for (auto port : ports)
        ours = ours || line.find(":" + std::to_string(port) + " ") != std::string::npos;
      if (ours) kept += line + "\n";
    }
    return kept;
  }

  static ProcessNames running_names() {
    ProcessNames names;
    for (const auto& p : platform::system_info_reader().processes()) names.emplace(p.pid, p.name);
    return names;
  }

  test::TempFolder state_;
  std::ostringstream notes_;
};

TEST_F(ConnectionsOfThisMachine, ListTheSocketsATestOpensWithItsProcess) {
  auto listener = test::listen_tcp("127.0.0.1");
  ASSERT_TRUE(listener.open());
  auto client = test::connect_tcp("127.0.0.1", listener.local_port());
  auto server = test::accept_tcp(listener);
  auto udp = test::bind_udp("127.0.0.1");
  // IPv6 may be unavailable, so this socket is not asserted to be open and its checks are skipped
  // when it isn't.
  auto listener6 = test::listen_tcp("::1");
  ASSERT_TRUE(client.open() && server.open() && udp.open());

  // All the sockets must still be open at this point, or their rows would be missing or in another
  // state.
  auto table = platform::tool_runner().run({"netstat", {"-ano"}});
  ASSERT_TRUE(table);
  const auto names = running_names();
  auto connections = connections_from_netstat(
      rows_with(table->stdout_text,
                {listener.local_port(), client.local_port(), udp.local_port(),
                 listener6.open() ? listener6.local_port() : listener.local_port()}),
      names);

  const auto pid = static_cast<std::uint32_t>(::getpid());
  ASSERT_TRUE(names.contains(pid));
  // Listener and accepted socket share a local address and port, so the remote port and state,
  // joined by a space, tell them apart. The returned pointer points into connections, which must
  // not change while it is used.
  auto find = [&](const std::string& protocol, const std::string& local, std::uint16_t port,
                  const std::string& remote_port_state) -> const NetworkConnection* {
    for (const auto& c : connections) {
      if (c.protocol == protocol && c.local_address == local && c.local_port == port &&
          std::to_string(c.remote_port) + " " + c.state == remote_port_state)
        return &c;
    }
    return nullptr;
  };
  const auto* listening = find("TCP", "127.0.0.1", listener.local_port(), "0 LISTENING");
  const auto* connected = find("TCP", "127.0.0.1", client.local_port(),
                               std::to_string(listener.local_port()) + " ESTABLISHED");
  const auto* accepted = find("TCP", "127.0.0.1", listener.local_port(),
                              std::to_string(client.local_port()) + " ESTABLISHED");
  // UDP has no state, so the joined text is "0" and a trailing space.
  const auto* datagram = find("UDP", "127.0.0.1", udp.local_port(), "0 ");
  for (const auto* found : {listening, connected, accepted, datagram}) {
    // Must stop the test here, since the next lines follow the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->process_id, pid);
    EXPECT_EQ(found->process_name, names.at(pid));
  }
  EXPECT_EQ(listening->remote_address, "0.0.0.0");
  EXPECT_EQ(datagram->remote_address, "0.0.0.0");
  if (listener6.open()) {
    const auto* six = find("TCP", "::1", listener6.local_port(), "0 LISTENING");
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(six->remote_address, "::");
    EXPECT_EQ(six->process_id, pid);
  }

  // The whole listing keeps established connections ahead of the rest, so ours are in it, with
  // new ids each time.
  auto first = get_connections();
  auto second = get_connections();
  ASSERT_TRUE(first && second);
  auto ours = [&](const std::vector<NetworkConnection>& listing) {
    std::set<std::string> ids;
    for (const auto& c : listing)
      if (c.process_id == pid && c.state == "ESTABLISHED" && c.local_address == "127.0.0.1")
        ids.insert(c.id);
    return ids;
  };
  auto first_ids = ours(*first), second_ids = ours(*second);
  // One loopback connection gives two rows, the client's end and the accepted end, both owned by
  // this process.
  EXPECT_EQ(first_ids.size(), 2u);
  EXPECT_EQ(second_ids.size(), 2u);
  for (const auto& id : second_ids) EXPECT_FALSE(first_ids.contains(id));
}

}  // namespace
}  // namespace hx::network
