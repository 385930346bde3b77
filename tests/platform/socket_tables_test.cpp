// The kernel's socket tables and the socket links of the process folders, from fixtures written
// in the kernel's own layout (the addresses in a little-endian machine's byte order).

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/socket_tables.h"
#include "platform/linux/system_info_sources.h"
#include "support/source_paths.h"
#include "support/temp_folder.h"

namespace hx::platform::linux_sources {
namespace {

namespace fs = std::filesystem;

// A fixture that cannot be read becomes an empty text, so the row count check reports it as zero
// rows.
std::string fixture(const char* table) {
  return read_text_file(test::fixtures_dir() / "proc-sockets" / "net" / table).value_or("");
}

// A blank separates address and port, because a colon would be ambiguous after an IPv6 address.
std::string endpoint(const IpAddress& address, std::uint16_t port) {
  return ip_address_text(address) + " " + std::to_string(port);
}

// The family is passed in by the caller and fixes how wide an address must be. For each table the
// row count is checked first, then the first row in full, then the family of every local address.
TEST(SocketTables, ReadsEveryWellFormedRowOfEachTable) {
  const struct {
    const char* table;
    IpAddress::Family family;
    std::size_t rows;
    std::string first_local, first_remote;
    std::uint8_t first_state;
    std::uint64_t first_inode;
  } cases[] = {
      // The malformed last row of tcp is passed over.
      {"tcp", IpAddress::Family::V4, 9, "192.168.1.20 49715", "52.230.222.68 443", 0x04, 1011},
      {"tcp6", IpAddress::Family::V6, 5, "2001:db8::5 49800", "2001:db8::1 443", 0x01, 1012},
      {"udp", IpAddress::Family::V4, 4, "127.0.0.1 1900", "0.0.0.0 0", 0x07, 1007},
      {"udp6", IpAddress::Family::V6, 2, "::1 1900", ":: 0", 0x07, 1015},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    auto rows = parse_socket_table(fixture(c.table), c.family);
    // The lines below index the first row, so a wrong count has to end the test here.
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(endpoint(rows[0].local, rows[0].local_port), c.first_local);
    EXPECT_EQ(endpoint(rows[0].remote, rows[0].remote_port), c.first_remote);
    EXPECT_EQ(rows[0].state, c.first_state);
    EXPECT_EQ(rows[0].inode, c.first_inode);
    for (const auto& row : rows) EXPECT_EQ(row.local.family, c.family);
  }
}

// Apart from the empty text and the heading, each row is a valid one with a single defect that
// matters: no inode, a missing colon, an address of seven digits, a port of five, a state of
// three, a negative inode, or a remote address of 16 digits where IPv4 has eight.
TEST(SocketTables, PassesOverRowsThatDoNotFit) {
  const char* rows[] = {
      "",
      ("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
       "inode"),
      "   0: 0100007F:9B97 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0",
      "   0 0100007F:9B97 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 7 1",
      "   0: 0100007F9B97 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 7 1",
      "   0: 0100007:9B97 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 7 1",
      "   0: 0100007F:19B97 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 7 1",
      "   0: 0100007F:9B97 00000000:0000 1FF 00000000:00000000 00:00000000 00000000 0 0 7 1",
      "   0: 0100007F:9B97 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 -7 1",
      "   0: 0100007F:9B97 0000000000000000:0000 0A 00000000:00000000 00:00000000 0 0 0 7 1",
  };
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(parse_socket_table(row, IpAddress::Family::V4).empty());
  }
  // The undamaged row must parse, which shows that the rows above fail for their defects and not
  // for their general layout.
  auto good = parse_socket_table(
      "   0: 0100007F:9B97 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 7 1",
      IpAddress::Family::V4);
  ASSERT_EQ(good.size(), 1u);
  // The address 0100007F is stored in little-endian order, so its bytes read 7F 00 00 01, or
  // 127.0.0.1. The port is not swapped: 9B97 in hexadecimal is 39831.
  EXPECT_EQ(endpoint(good[0].local, good[0].local_port), "127.0.0.1 39831");
}

// Inode 0 is a value and differs from nullopt. The long run of nines does not fit in 64 bits and
// must be refused, not wrapped or cut to the largest number.
TEST(SocketTables, ReadsOnlySocketLinks) {
  const struct {
    const char* target;
    std::optional<std::uint64_t> inode;
  } cases[] = {
      {"socket:[1117515]", 1117515},
      {"socket:[0]", 0},
      {"pipe:[1117515]", std::nullopt},
      {"/dev/null", std::nullopt},
      {"socket:[]", std::nullopt},
      {"socket:[12x]", std::nullopt},
      {"socket:[-1]", std::nullopt},
      {"socket:[1", std::nullopt},
      {"socket:[99999999999999999999999]", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(parse_socket_link(c.target), c.inode);
  }
}

// Socket 1007 is held by 5000 and 3376, so it goes to 3376 whatever order the folders are listed
// in. The "self" folder is no process number, so 1009 gets no owner, and neither does the pipe's
// 1010.
TEST(SocketTables, GivesEachSocketToTheLowestProcessThatHoldsIt) {
  test::TempFolder proc;
  const struct {
    const char* pid;
    const char* fd;
    const char* target;
  } links[] = {
      {"5000", "3", "socket:[1007]"}, {"3376", "4", "socket:[1007]"},
      {"3376", "5", "socket:[1008]"}, {"980", "0", "/dev/null"},
      {"980", "7", "socket:[1001]"},  {"self", "3", "socket:[1009]"},
      {"42", "1", "pipe:[1010]"},
  };
  for (const auto& link : links) {
    // Several links share a process, and create_directories accepts a folder that already exists.
    fs::create_directories(proc.path() / link.pid / "fd");
    // The targets do not exist as files; a symbolic link stores its text regardless, and that text
    // is what the lookup reads.
    fs::create_symlink(link.target, proc.path() / link.pid / "fd" / link.fd);
  }
  // This folder has no fd entry. It must be passed over without ending the search or losing the
  // other owners.
  fs::create_directories(proc.path() / "77");  // a process whose descriptors cannot be listed
  auto owners = read_socket_owners(proc.path());
  EXPECT_EQ(owners, (std::unordered_map<std::uint64_t, std::uint32_t>{
                        {1007, 3376}, {1008, 3376}, {1001, 980}}));
  // A root that does not exist gives an empty map, not an exception.
  EXPECT_TRUE(read_socket_owners(proc.path() / "missing").empty());
}

}  // namespace
}  // namespace hx::platform::linux_sources
