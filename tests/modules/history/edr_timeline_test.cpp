// The EDR timeline over tasklist and netstat outputs written from Windows's own: the two readers,
// the risk tables, the links between processes and connections, and the order of the answer.

#include <gtest/gtest.h>

#include <map>

#include "history_fixture.h"
#include "modules/history/edr_timeline.h"

namespace hx::test {
namespace {

using history::EdrTimelineEvent;
using history::TimelineConnection;

TEST(EdrTimeline, SplitsHostAndPort) {
  // Without brackets the last colon divides, so "a:b:c" gives "a:b" and "c". With brackets the
  // host runs through the closing one, which keeps the colons of an IPv6 address out of the
  // search. A text with no port gives "0", but "[::1]x" gives an empty port.
  const struct {
    const char* text;
    const char* host;
    const char* port;
  } cases[] = {
      {"[::1]:49670", "[::1]", "49670"},
      {"[::]", "[::]", "0"},
      {"0.0.0.0:135", "0.0.0.0", "135"},
      {"*:*", "*", "*"},
      {"host", "host", "0"},
      {"[fe80::1%12]:1900", "[fe80::1%12]", "1900"},
      {"a:b:c", "a:b", "c"},
      {"[::1]x", "[::1]", ""},
      {"", "", "0"},
  };
  for (const auto& c : cases) {
    const auto [host, port] = history::split_host_port(c.text);
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

TEST(EdrTimeline, PrivateAddresses) {
  for (const char* host : {"*", "10.1.2.3", "127.0.0.1", "192.168.0.1", "169.254.9.9", "[::]",
                           "[::1]", "[::ffff:8.8.8.8]", "0.0.0.0", "172.16.0.1", "172.31.255.255"})
    EXPECT_TRUE(history::is_private_address(host)) << host;
  for (const char* host : {"8.8.8.8", "172.15.0.1", "172.32.0.1", "172.x.0.1", "172.", "[fe80::1]",
                           "[2001:db8::1]", "0.0.0.00", "192.169.0.1", ""})
    EXPECT_FALSE(history::is_private_address(host)) << host;
}

TEST(EdrTimeline, ReadsTasklistRows) {
  const auto rows = history::parse_tasklist_csv(history_fixture("tasklist-v.csv"));
  ASSERT_EQ(rows.size(), 7u);  // the heading and the short row are left out
  EXPECT_EQ(rows[0].name, "System Idle Process");
  EXPECT_EQ(rows[0].pid, 0u);
  EXPECT_EQ(rows[2].name, "powershell.exe");
  EXPECT_EQ(rows[2].session, "Console #1");
  // The comma lies inside quotes; splitting at every comma would cut the memory in two and shift
  // the fields after it.
  EXPECT_EQ(rows[2].memory, "85,432 K");
  EXPECT_EQ(rows[2].status, "Running");
  EXPECT_EQ(rows[2].pid, 5120u);
  // A row needs six fields to be kept. The first row shows that blanks around a field are dropped
  // and that "+7" reads as 7, the second that an id which is no number becomes 0 without losing
  // the row.
  const auto odd = history::parse_tasklist_csv(
      "heading\n a , +7 ,s,1,m,st,\n\"b\",x,s,1,m,st\n\"\",\"\",\"\",\"\",\"\",\"\"\n");
  // The last line has only five fields: an empty last field counts only after a comma.
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd[0].name, "a");
  EXPECT_EQ(odd[0].pid, 7u);
  EXPECT_EQ(odd[1].pid, 0u);
}

TEST(EdrTimeline, ReadsNetstatRows) {
  const auto rows = history::timeline_connections(history_fixture("netstat-ano.txt"));
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[0].protocol, "TCP");
  EXPECT_EQ(rows[0].local_address, "0.0.0.0");
  EXPECT_EQ(rows[0].local_port, "135");
  EXPECT_EQ(rows[0].remote_port, "0");
  EXPECT_EQ(rows[0].state, "LISTENING");
  EXPECT_EQ(rows[0].pid, 1052u);
  // UDP lines have no state column, so the process id comes one word earlier than for TCP and the
  // state is filled in as STATELESS.
  const auto& udp = rows[9];
  EXPECT_EQ(udp.protocol, "UDP");
  EXPECT_EQ(udp.remote_address, "*");
  EXPECT_EQ(udp.remote_port, "*");
  EXPECT_EQ(udp.state, "STATELESS");
  EXPECT_EQ(udp.pid, 1234u);
  EXPECT_EQ(rows[10].local_address, "[fe80::1%12]");
  // The short UDP line is kept, with "*" as its remote and 0 as its process id. The TCP line has
  // four words where protocol, two addresses, state and id make five, so it is left out.
  const auto odd =
      history::timeline_connections("UDP 1.2.3.4:5 9.9.9.9:53 77\nUDP 1.2.3.4:5 x\nTCP a b c\n");
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd[0].remote_address, "9.9.9.9");
  EXPECT_EQ(odd[0].remote_port, "53");
  EXPECT_EQ(odd[0].pid, 77u);
  EXPECT_EQ(odd[1].remote_address, "*");
  EXPECT_EQ(odd[1].pid, 0u);
}

// The local end is the same for every connection made here, so differences in score come from the
// remote end and the state. The id matters only when a process with the same one is passed along.
TimelineConnection tcp(const char* remote, const char* port, const char* state,
                       std::uint32_t pid = 1) {
  return {"TCP", "192.168.1.20", "50000", remote, port, state, pid};
}

// With no processes given, the single event is the connection with its own score. The size check
// does not stop the function, hence the 0 for an empty answer instead of reading past the end.
std::uint8_t risk_of(const TimelineConnection& connection) {
  const auto events = history::build_edr_timeline({}, {connection}, history_noon());
  EXPECT_EQ(events.size(), 1u);
  return events.empty() ? 0 : events[0].risk_score;
}

TEST(EdrTimeline, ScoresConnectionsByStatePortAndRemote) {
  // On port 50000 an established connection scores 35 to a public address but 5 to a private one,
  // and 5 again once in TIME_WAIT. Port 8080 scores 30 even to a private address, and 9090 scores
  // 30 in CLOSE_WAIT. "+443" scores like 443, and 65536, which does not fit a 16-bit port, gets 25
  // and not the 35 of port 50000.
  const struct {
    TimelineConnection connection;
    int risk;
  } cases[] = {
      {tcp("8.8.8.8", "443", "ESTABLISHED"), 25},
      {tcp("192.168.1.10", "443", "ESTABLISHED"), 5},
      {tcp("8.8.8.8", "31337", "ESTABLISHED"), 80},
      {tcp("8.8.8.8", "4444", "SYN_SENT"), 80},
      {tcp("172.20.0.5", "50000", "ESTABLISHED"), 5},
      {tcp("8.8.8.8", "50000", "ESTABLISHED"), 35},
      {tcp("8.8.8.8", "50000", "TIME_WAIT"), 5},
      {tcp("0.0.0.0", "0", "LISTENING"), 5},
      {tcp("10.0.0.1", "8080", "ESTABLISHED"), 30},
      {tcp("8.8.8.8", "9090", "CLOSE_WAIT"), 30},
      {tcp("8.8.8.8", "+443", "ESTABLISHED"), 25},
      {tcp("8.8.8.8", "65536", "ESTABLISHED"), 25},
      {{"UDP", "0.0.0.0", "123", "*", "*", "STATELESS", 1234}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connection.remote_address + ":" + c.connection.remote_port);
    EXPECT_EQ(risk_of(c.connection), c.risk);
  }
}

// The pointers lead into the given vector, which must outlive the map and stay unchanged. Of
// several events with the same type and target, only the last is kept.
std::map<std::string, const EdrTimelineEvent*> by_target(
    const std::vector<EdrTimelineEvent>& events) {
  std::map<std::string, const EdrTimelineEvent*> out;
  for (const auto& event : events) out[event.event_type + " " + event.target] = &event;
  return out;
}

TEST(EdrTimeline, ProcessesThatMatterLinkedToTheirConnections) {
  const auto now = history_noon();
  const auto events = history::build_edr_timeline(
      history::parse_tasklist_csv(history_fixture("tasklist-v.csv")),
      history::timeline_connections(history_fixture("netstat-ano.txt")), now);
  const auto found = by_target(events);
  // Gives null for a process that is not in the timeline, so that absence can be tested too.
  const auto process = [&](const char* name) -> const EdrTimelineEvent* {
    auto at = found.find(std::string("process_start ") + name);
    return at == found.end() ? nullptr : at->second;
  };
  ASSERT_TRUE(process("powershell.exe"));
  EXPECT_EQ(process("powershell.exe")->risk_score, 65);
  EXPECT_TRUE(process("powershell.exe")->related_events.empty());
  EXPECT_EQ(process("powershell.exe")->details,
            "Session: Console #1, Status: Running, Memory: 85,432 K");
  EXPECT_EQ(process("dotnet.exe")->risk_score, 40);
  EXPECT_EQ(process("Chat.exe")->risk_score, 40);
  // Not responding (35) owning 31337 (80), 172.20.0.5:50000 (5) and 8.8.8.8:50000 (35).
  ASSERT_TRUE(process("notepad.exe"));
  // The raises add up: 26 is 80 / 3 and 11 is 35 / 3 in whole numbers, which makes 72. The
  // connection of risk 5 adds nothing, yet is still among the three related events.
  EXPECT_EQ(process("notepad.exe")->risk_score, 35 + 26 + 11);
  EXPECT_EQ(process("notepad.exe")->related_events.size(), 3u);
  // A listener: 10, with no raise from its two connections of risk 5.
  ASSERT_TRUE(process("svchost.exe"));
  EXPECT_EQ(process("svchost.exe")->risk_score, 10);
  EXPECT_FALSE(process("System Idle Process"));

  const auto& firefox = *process("firefox.exe");
  EXPECT_EQ(firefox.risk_score, 10);
  ASSERT_EQ(firefox.related_events.size(), 4u);
  // The links must hold in both directions: every id listed by the process names an event in the
  // answer, and that connection names this process and nothing else.
  for (const auto& id : firefox.related_events) {
    auto connection = std::ranges::find(events, id, &EdrTimelineEvent::id);
    ASSERT_NE(connection, events.end());
    EXPECT_EQ(connection->source_process, "firefox.exe");
    EXPECT_EQ(connection->related_events, std::vector<std::string>{firefox.id});
  }
  // No tasklist row has this id, so the connection is kept with "PID:" and the number in place of
  // a name, and without links.
  const auto& orphan = *found.at("network_connect 10.0.0.8:8080");
  EXPECT_EQ(orphan.source_process, "PID:9999");
  EXPECT_EQ(orphan.risk_score, 30);
  EXPECT_TRUE(orphan.related_events.empty());
  EXPECT_EQ(orphan.details, "TCP SYN_SENT Local=192.168.1.20:50017");
  // Searched by details because "*:*" is the target of any UDP socket without a remote end, so
  // by_target could hold a different one.
  const auto udp =
      std::ranges::find(events, "UDP STATELESS Local=0.0.0.0:123", &EdrTimelineEvent::details);
  ASSERT_NE(udp, events.end());
  EXPECT_EQ(udp->target, "*:*");
  EXPECT_EQ(udp->source_process, "PID:1234");

  // All eleven connections are listed, but only six of the seven processes: System Idle Process is
  // left out.
  EXPECT_EQ(events.size(), 6u + 11u);
  for (std::size_t i = 1; i < events.size(); ++i)
    EXPECT_GE(events[i - 1].risk_score, events[i].risk_score);
  for (const auto& event : events) EXPECT_EQ(event.timestamp, now);
  // The highest score is the connection's own 80, ahead of 72 for the process that owns it.
  EXPECT_EQ(events[0].target, "8.8.8.8:31337");
}

TEST(EdrTimeline, RaisesStopAtOneHundredAndEqualScoresKeepTheirOrder) {
  std::vector<TimelineConnection> connections;
  // All three share the id of the process below, and each raises it by 26. That is 78 together, so
  // any starting score above 22 would pass 100 without the limit.
  for (int i = 0; i < 3; ++i) connections.push_back(tcp("8.8.8.8", "4444", "ESTABLISHED", 42));
  const auto events = history::build_edr_timeline(
      {{"mshta.exe", "Console #1", "1 K", "Running", 42}}, connections, history_noon());
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].source_process, "mshta.exe");
  EXPECT_EQ(events[0].event_type, "process_start");
  EXPECT_EQ(events[0].risk_score, 100);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(events[i].related_events[0], events[0].id);
  // The three connections score the same, so only a sort that keeps equal events in their order
  // puts them in the same sequence as the ids gathered by the process.
  EXPECT_EQ(events[0].related_events,
            (std::vector<std::string>{events[1].id, events[2].id, events[3].id}));
}

TEST(EdrTimeline, ProcessRiskTables) {
  // Names are compared without regard to letter case, as CERTUTIL.EXE shows. Not responding is no
  // reason to list a process by itself: notepad.exe without connections stays out in either state.
  const struct {
    const char* name;
    const char* status;
    bool listed;
    int risk;
  } cases[] = {
      {"powershell.exe", "Running", true, 65}, {"CERTUTIL.EXE", "Running", true, 65},
      {"notepad.exe", "Running", false, 0},    {"notepad.exe", "Not Responding", false, 0},
      {"dotnet.exe", "Running", true, 40},     {"Chat.exe", "Unknown", true, 40},
      {"reg.exe", "Running", true, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto events =
        history::build_edr_timeline({{c.name, "s #1", "1 K", c.status, 9}}, {}, history_noon());
    ASSERT_EQ(events.size(), c.listed ? 1u : 0u);
    if (c.listed) {
      EXPECT_EQ(events[0].risk_score, c.risk);
    }
  }
  // The same stuck process is listed once it owns a connection. The listener's risk of 5 raises
  // nothing, so the score stays at 35 and the process sorts before it.
  const auto stuck =
      history::build_edr_timeline({{"notepad.exe", "s", "1 K", "Not Responding", 9}},
                                  {tcp("0.0.0.0", "0", "LISTENING", 9)}, history_noon());
  ASSERT_EQ(stuck.size(), 2u);
  EXPECT_EQ(stuck[0].risk_score, 35);
}

TEST_F(HistoryCommands, TimelineWithoutToolsIsEmpty) {
  runner_->fail("tasklist", {"/v", "/fo", "csv"}, platform::ToolFailure::CannotStart);
  runner_->fail("netstat", {"-ano"}, platform::ToolFailure::TimedOut);
  EXPECT_EQ(success("get_edr_timeline"), ipc::Json::array());
  // Checked after the command has run, since the requests are recorded as the tools are called.
  // Both tools must be given the same limit of ten seconds.
  for (const auto& request : runner_->requests())
    EXPECT_EQ(request.timeout, std::chrono::seconds(10));
}

TEST_F(HistoryCommands, TimelineOfAFailingToolLeavesItsHalfEmpty) {
  // The output is complete but the exit code is 1, so it must be ignored. Its powershell.exe has
  // the id 5120, the one in the netstat line; had the rows been used, the source below would be
  // that name and not "PID:5120".
  runner_->on("tasklist", {"/v", "/fo", "csv"}, history_fixture("tasklist-v.csv"), 1);
  runner_->on("netstat", {"-ano"}, "  TCP    1.2.3.4:5    8.8.8.8:443    ESTABLISHED    5120\r\n");
  const auto events = success("get_edr_timeline");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["source_process"], "PID:5120");
  EXPECT_EQ(events[0]["risk_score"], 25);
  EXPECT_EQ(events[0]["timestamp"], "2024-05-01T12:00:00Z");
}

}  // namespace
}  // namespace hx::test
