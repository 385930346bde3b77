// The emulated netstat: the Windows table from the kernel's socket tables, laid out as Windows
// lays it out, against golden outputs for a fixture /proc; then this machine's own sockets.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/emulated_windows/netstat.h"
#include "platform/emulated_windows/tool_cases.h"
#include "support/source_paths.h"
#include "support/temp_folder.h"
#include "support/test_sockets.h"

namespace hx::platform::emulated_windows {
namespace {

namespace fs = std::filesystem;

// The fixture tables under a /proc whose processes hold the fixture's sockets.
void make_proc(const fs::path& proc) {
  // Called without the recursive option, so only the files directly inside net are copied. The
  // process folders are made below instead of being stored as fixtures.
  fs::copy(test::fixtures_dir() / "proc-sockets" / "net", proc / "net");
  // Maps each process to the inodes of the sockets it holds; the inodes are what ties a row of the
  // socket tables to a PID. Inode 1007 stands under both 3376 and 5000, as happens when processes
  // share a socket.
  const struct {
    const char* pid;
    std::vector<int> inodes;
  } holders[] = {
      {"4", {1005}},
      {"980", {1001}},
      {"4120", {1002, 1010, 1102}},
      {"4121", {1003, 1011, 1103, 1104}},
      {"1696", {1006, 1009}},
      {"3376", {1007, 1008, 1015}},
      {"5000", {1007}},
  };
  for (const auto& holder : holders) {
    const auto fd = proc / holder.pid / "fd";
    fs::create_directories(fd);
    // A descriptor that is not a socket, so the reader must skip links of other kinds.
    fs::create_symlink("/dev/null", fd / "0");
    // Numbering starts at 3, after the standard streams. For 4120 this gives fd/3 to
    // "socket:[1002]", fd/4 to "socket:[1010]" and fd/5 to "socket:[1102]". The links point at
    // nothing real, which is fine because only their text matters.
    int n = 3;
    for (int inode : holder.inodes)
      fs::create_symlink("socket:[" + std::to_string(inode) + "]", fd / std::to_string(n++));
  }
}

TEST(EmulatedNetstat, WritesTheKernelsSocketsAsWindowsTablesDo) {
  test::TempFolder proc;
  make_proc(proc.path());
  auto netstat = make_netstat_tool_reading(proc.path());
  // The letters may be joined or apart, in any order and case, after "-" or "/". Both a and n are
  // required, so -ao gets the usage text. So do an unsupported letter, a protocol filter, a lone
  // dash and letters without a prefix.
  test::expect_tool_cases(*netstat, {
                                        {{"-ano"}, "ano.txt"},
                                        {{"-an"}, "an.txt"},
                                        {{"-a", "-n", "-o"}, "ano.txt"},
                                        {{"/NAO"}, "ano.txt"},
                                        {{"-na"}, "an.txt"},
                                        {{}, "usage.txt", 1},
                                        {{"-an", "-p", "tcp"}, "usage.txt", 1},
                                        {{"-ao"}, "usage.txt", 1},
                                        {{"-anb"}, "usage.txt", 1},
                                        {{"-"}, "usage.txt", 1},
                                        {{"ano"}, "usage.txt", 1},
                                    });
}

TEST(EmulatedNetstat, AnEmptyOrUnreadableProcGivesTheHeadingsAlone) {
  test::TempFolder empty;
  // A child that was never created inside a fresh folder, so the path is certain not to exist. The
  // headings must still be printed, without an error.
  auto netstat = make_netstat_tool_reading(empty.path() / "missing");
  test::expect_tool_cases(*netstat, {{{"-ano"}, "no-sockets.txt"}});
}

// The rows of a table line: Proto, Local, Foreign, then the state and PID when there are any.
std::vector<std::vector<std::string>> rows_of(const std::string& table) {
  // Splits the output at CRLF and each line at runs of blanks, so column widths do not matter
  // here; the golden files cover those. A TCP line from -ano gives five fields, a UDP line four
  // because it has no state, and -an drops the PID from both.
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  for (auto end = table.find("\r\n"); end != std::string::npos;
       start = end + 2, end = table.find("\r\n", start)) {
    std::vector<std::string> fields;
    std::string line = table.substr(start, end - start), field;
    // The extra blank at the end closes the last field, which would otherwise never be pushed.
    for (char c : line + " ") {
      if (c != ' ') {
        field += c;
      } else if (!field.empty()) {
        fields.push_back(field);
        field.clear();
      }
    }
    // Keeps only protocol rows, so the title, the column headings and blank lines drop out.
    if (!fields.empty() && (fields[0] == "TCP" || fields[0] == "UDP")) rows.push_back(fields);
  }
  return rows;
}

// Rows must be equal in full, so an additional or missing column is a mismatch.
bool has_row(const std::string& table, const std::vector<std::string>& row) {
  for (const auto& listed : rows_of(table)) {
    if (listed == row) return true;
  }
  return false;
}

TEST(EmulatedNetstat, ListsTheSocketsThisProcessHolds) {
  // The order is fixed: the listener must exist before the client can connect, and the connection
  // must be made before it can be accepted. All the sockets stay open in this process until the
  // test ends, so the tables still hold them when netstat reads.
  auto listener = test::listen_tcp("127.0.0.1");
  ASSERT_TRUE(listener.open());
  const auto port = std::to_string(listener.local_port());
  auto client = test::connect_tcp("127.0.0.1", listener.local_port());
  auto server = test::accept_tcp(listener);
  auto udp = test::bind_udp("127.0.0.1");
  ASSERT_TRUE(client.open() && server.open() && udp.open());
  // Left out of the assertion above because a machine may have no IPv6 loopback; its row is then
  // not checked.
  auto listener6 = test::listen_tcp("::1");

  const std::string pid = std::to_string(::getpid());
  const std::string client_end = "127.0.0.1:" + std::to_string(client.local_port());
  auto netstat = make_netstat_tool_reading("/proc");
  // Running a tool requires a state, though the rows checked here come from /proc.
  EmulatedState unused(state_file_in(fs::temp_directory_path() / "unused-netstat-state"));
  auto ano = netstat->run({"netstat", {"-ano"}}, unused);
  ASSERT_TRUE(ano);
  EXPECT_EQ(ano->exit_code, 0);
  const auto& table = ano->stdout_text;
  EXPECT_TRUE(has_row(table, {"TCP", "127.0.0.1:" + port, "0.0.0.0:0", "LISTENING", pid}));
  // One loopback connection makes two rows with the ends swapped, one for the client socket and
  // one for the accepted socket, both owned by this process.
  EXPECT_TRUE(has_row(table, {"TCP", client_end, "127.0.0.1:" + port, "ESTABLISHED", pid}));
  EXPECT_TRUE(has_row(table, {"TCP", "127.0.0.1:" + port, client_end, "ESTABLISHED", pid}));
  EXPECT_TRUE(has_row(table, {"UDP", "127.0.0.1:" + std::to_string(udp.local_port()), "*:*", pid}));
  if (listener6.open()) {
    EXPECT_TRUE(has_row(table, {"TCP", "[::1]:" + std::to_string(listener6.local_port()), "[::]:0",
                                "LISTENING", pid}));
  }

  auto an = netstat->run({"netstat", {"-an"}}, unused);
  ASSERT_TRUE(an);
  // Without -o the same sockets must appear with the PID column gone.
  EXPECT_TRUE(has_row(an->stdout_text, {"TCP", "127.0.0.1:" + port, "0.0.0.0:0", "LISTENING"}));
  EXPECT_TRUE(
      has_row(an->stdout_text, {"UDP", "127.0.0.1:" + std::to_string(udp.local_port()), "*:*"}));
}

}  // namespace
}  // namespace hx::platform::emulated_windows
