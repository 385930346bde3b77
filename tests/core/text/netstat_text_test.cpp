// Reading netstat's table: the address tokens and the rows, on the examples and on a table as
// Windows prints it.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/text/netstat_text.h"
#include "support/source_paths.h"
#include "support/temp_folder.h"

namespace hx::core {
namespace {

// Without brackets the last colon splits the token, so "::1:80" is "::1" and 80, and a port that
// can't be read or exceeds 65535 becomes 0. With brackets the same bad port rejects the whole
// token. One character after the closing bracket is skipped whatever it is, and a star as address
// reads as 0.0.0.0.
TEST(NetstatText, ReadsAddressTokens) {
  const struct {
    const char* token;
    std::optional<std::pair<std::string, std::uint16_t>> read;  // none: rejected
  } cases[] = {
      {"0.0.0.0:135", {{"0.0.0.0", 135}}},
      {"*:*", {{"0.0.0.0", 0}}},
      {"[::]:445", {{"::", 445}}},
      {"[::1]:49664", {{"::1", 49664}}},
      {"127.0.0.1:abc", {{"127.0.0.1", 0}}},
      {"[::1]:abc", std::nullopt},
      {"localhost", std::nullopt},
      {"[fe80::1%12]:139", {{"fe80::1%12", 139}}},
      {"127.0.0.1:+80", {{"127.0.0.1", 80}}},
      {"127.0.0.1:65535", {{"127.0.0.1", 65535}}},
      {"127.0.0.1:65536", {{"127.0.0.1", 0}}},
      {"127.0.0.1:", {{"127.0.0.1", 0}}},
      {"127.0.0.1:+", {{"127.0.0.1", 0}}},
      {"127.0.0.1:-1", {{"127.0.0.1", 0}}},
      {"*:80", {{"0.0.0.0", 80}}},
      {"::1:80", {{"::1", 80}}},
      {":80", {{"", 80}}},
      {"[::1]x49664", {{"::1", 49664}}},
      {"[::1]:+5", {{"::1", 5}}},
      {"[::1]:", std::nullopt},
      {"[::1]", std::nullopt},
      {"[::1:80", std::nullopt},
      {"[::1]:65536", std::nullopt},
      {"[::1]:++5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    auto read = parse_address_port(c.token);
    // Must be an ASSERT: it leaves the test when only one side has a value, so the dereferences
    // below never touch an empty optional.
    ASSERT_EQ(read.has_value(), c.read.has_value());
    if (!read) continue;
    EXPECT_EQ(read->address, c.read->first);
    EXPECT_EQ(read->port, c.read->second);
  }
}

// Puts a whole row into one string, so a single comparison covers every field. The brackets keep
// an empty UDP state visible as [].
std::string row_text(const std::optional<NetstatRow>& row) {
  if (!row) return "skipped";
  return row->protocol + " " + row->local.address + " " + std::to_string(row->local.port) + " " +
         row->remote.address + " " + std::to_string(row->remote.port) + " [" + row->state + "] " +
         std::to_string(row->pid);
}

// The protocol is matched in any case and stored in upper case, while the state keeps its printed
// case. UDP rows have no state, so their process id follows the remote address. An id that is
// missing, signed with a minus or above 4294967295 skips the row, unlike a bad port, which may
// become 0. An address that is rejected skips the row too.
TEST(NetstatText, ReadsRowsAndSkipsWhatDoesNotFit) {
  const struct {
    const char* line;
    const char* read;
  } cases[] = {
      {"UDP 0.0.0.0:123 *:* 1234", "UDP 0.0.0.0 123 0.0.0.0 0 [] 1234"},
      {"TCP 0.0.0.0:135 0.0.0.0:0 LISTENING 980", "TCP 0.0.0.0 135 0.0.0.0 0 [LISTENING] 980"},
      {"TCP [::1]:5000 [::1]:49670 ESTABLISHED 4120", "TCP ::1 5000 ::1 49670 [ESTABLISHED] 4120"},
      {"  tcp\t127.0.0.1:80  10.0.0.1:5000 Established +7\r",
       "TCP 127.0.0.1 80 10.0.0.1 5000 [Established] 7"},
      {"uDp [::]:5353 *:* 2140", "UDP :: 5353 0.0.0.0 0 [] 2140"},
      {"TCP 0.0.0.0:135 0.0.0.0:0 LISTENING", "skipped"},
      {"TCP 0.0.0.0:135 0.0.0.0:0 LISTENING abc", "skipped"},
      {"UDP 0.0.0.0:123 *:* abc", "skipped"},
      {"TCP 0.0.0.0:135 0.0.0.0:0 LISTENING -1", "skipped"},
      {"TCP 0.0.0.0:135 0.0.0.0:0 LISTENING +", "skipped"},
      {"TCP 0.0.0.0:135 0.0.0.0:0 LISTENING 4294967296", "skipped"},
      {"TCP 0.0.0.0:135 0.0.0.0:0 LISTENING 4294967295",
       "TCP 0.0.0.0 135 0.0.0.0 0 [LISTENING] 4294967295"},
      {"TCP localhost 0.0.0.0:0 LISTENING 4", "skipped"},
      {"TCP 0.0.0.0:135 [::1]:x LISTENING 4", "skipped"},
      {"UDP 0.0.0.0:123 *:*", "skipped"},
      {"TCPv6 [::]:135 [::]:0 LISTENING 980", "skipped"},
      {"Proto Local Address Foreign Address State PID", "skipped"},
      {"Active Connections", "skipped"},
      {"", "skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(row_text(parse_netstat_row(c.line)), c.read);
  }
}

TEST(NetstatText, SplitsRowsIntoTheirPrintedFields) {
  const struct {
    const char* line;
    const char* fields;
  } cases[] = {
      {"  TCP 0.0.0.0:135 0.0.0.0:0 LISTENING 980\r", "TCP|0.0.0.0:135|0.0.0.0:0|LISTENING|980"},
      {"udp [::]:5353 *:* 2140", "UDP|[::]:5353|*:*||2140"},
      {"UDP 1.2.3.4:5 x", "UDP|1.2.3.4:5|||x"},
      {"TCP a b c d", "TCP|a|b|c|d"},
      {"TCP 0.0.0.0:135 0.0.0.0:0 LISTENING", "none"},
      {"UDP 0.0.0.0:123", "none"},
      {"TCPv6 [::]:135 [::]:0 LISTENING 980", "none"},
      {"Proto Local Address Foreign Address State PID", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto fields = netstat_fields(c.line);
    // The bars show which fields are empty: "*:*||2140" is a remote address, no state and an id.
    const std::string read = fields ? fmt::format("{}|{}|{}|{}|{}", fields->protocol, fields->local,
                                                  fields->remote, fields->state, fields->pid)
                                    : "none";
    EXPECT_EQ(read, c.fields);
  }
  // A row of three fields is no whole row.
  EXPECT_FALSE(netstat_row_of(*netstat_fields("UDP 1.2.3.4:5 7")));
  // The heading and the empty text after the last line break give no rows. The UDP line of three
  // fields still counts, as this call only splits and doesn't ask for whole rows.
  EXPECT_EQ(netstat_field_rows("UDP a:1 7\r\nheading\r\nTCP a:1 b:2 S 3\r\n").size(), 2u);
}

TEST(NetstatText, ReadsEveryRowOfAWindowsTableInOrder) {
  auto rows =
      parse_netstat_rows(test::read_file(test::fixtures_dir() / "netstat" / "windows-ano.txt"));
  std::vector<std::string> read;
  for (const auto& row : rows) read.push_back(row_text(row));
  // Comparing the whole list catches a missing, extra or moved row at once. It also holds that
  // process id 0 is a valid id and that the zone after the percent sign stays in the address.
  EXPECT_EQ(read, (std::vector<std::string>{
                      "TCP 0.0.0.0 135 0.0.0.0 0 [LISTENING] 980",
                      "TCP 0.0.0.0 445 0.0.0.0 0 [LISTENING] 4",
                      "TCP 127.0.0.1 5000 127.0.0.1 49670 [ESTABLISHED] 4120",
                      "TCP 192.168.1.23 49715 52.230.222.68 443 [ESTABLISHED] 5428",
                      "TCP 192.168.1.23 49752 140.82.112.25 443 [TIME_WAIT] 0",
                      "TCP 192.168.1.23 49760 185.199.108.133 4444 [SYN_SENT] 7312",
                      "TCP :: 135 :: 0 [LISTENING] 980",
                      "TCP ::1 5000 ::1 49670 [ESTABLISHED] 4120",
                      "TCP fe80::1c2b:3d4e:5f60:7a8b%12 139 :: 0 [LISTENING] 4",
                      "UDP 0.0.0.0 123 0.0.0.0 0 [] 1696",
                      "UDP 0.0.0.0 5353 0.0.0.0 0 [] 2140",
                      "UDP :: 123 0.0.0.0 0 [] 1696",
                      "UDP ::1 1900 0.0.0.0 0 [] 3376",
                  }));
}

}  // namespace
}  // namespace hx::core
