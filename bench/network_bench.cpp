// The connection list on a machine with many sockets: the emulated `netstat -ano` and
// get_network_connections's listing, next to `ss -tanup` and net-tools' `netstat -tanup` over the
// same sockets in the same run; then get_connections's parsing of a 10,000-row table.
//
//   halvorix_network_bench [SOCKETS]      (default 10000)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_sockets.h"
#include "core/text/netstat_text.h"
#include "emulated_host.h"
#include "modules/network/connections.h"
#include "platform/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 5;
constexpr int kTableRows = 10'000;

// Milliseconds per call over kRepeats calls, after one call that warms the caches.
double per_call_ms(const std::function<void()>& call) {
  call();
  const auto start = Clock::now();
  for (int i = 0; i < kRepeats; ++i) call();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRepeats;
}

std::size_t lines_of(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A real program, run as it is: the peers of the emulated table.
std::optional<std::size_t> peer_lines(const std::string& program, std::vector<std::string> args) {
  auto result = hx::platform::process_tool_runner().run({program, std::move(args)});
  if (!result || result->exit_code != 0) return std::nullopt;
  return lines_of(result->stdout_text);
}

void row(const std::string& what, std::size_t lines, double ms) {
  fmt::print("{:<44} {:>8} {:>12.2f}\n", what, lines, ms);
}

void peer_row(const std::string& what, const std::string& program, std::vector<std::string> args,
              const std::string& missing) {
  std::size_t lines = 0;
  if (!peer_lines(program, args)) {
    fmt::print("{:<44} {}\n", what, missing);
    return;
  }
  const double ms = per_call_ms([&] { lines = peer_lines(program, args).value_or(0); });
  row(what, lines, ms);
}

// A Windows table of `rows` rows, TCP and UDP, IPv4 and IPv6, in the states Windows prints.
std::string windows_table(int rows) {
  std::ostringstream out;
  out << "\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign Address        "
         "State           PID\r\n";
  const char* states[] = {"ESTABLISHED", "LISTENING", "TIME_WAIT", "CLOSE_WAIT", "SYN_SENT"};
  for (int i = 0; i < rows; ++i) {
    if (i % 4 == 3)
      out << "  UDP    [::]:" << 1024 + i << "              *:*                                    "
          << 1000 + i % 97 << "\r\n";
    else
      out << "  TCP    192.168.1.23:" << 1024 + i << "     52.230." << i % 256 << "." << i / 256
          << ":443      " << states[i % 5] << "     " << 1000 + i % 97 << "\r\n";
  }
  return out.str();
}

void run(std::size_t sockets) {
  hx::bench::Sockets open;
  open.open_reporting(sockets);

  const hx::bench::EmulatedHost host;

  fmt::print("{:<44} {:>8} {:>12}\n", "run", "lines", "ms/call");
  std::size_t lines = 0;
  const double netstat_ms = per_call_ms([&] {
    auto table = hx::platform::tool_runner().run({"netstat", {"-ano"}});
    lines = table ? lines_of(table->stdout_text) : 0;
  });
  row("emulated netstat -ano", lines, netstat_ms);
  std::size_t records = 0;
  const double listing_ms = per_call_ms([&] { records = hx::network::get_connections()->size(); });
  row("get_network_connections (records)", records, listing_ms);
  peer_row("ss -tanup", "ss", {"-tanup"}, "ss missing (iproute2)");
  peer_row("net-tools netstat -tanup", "netstat", {"-tanup"},
           "not installed here (Debian package net-tools)");

  const std::string table = windows_table(kTableRows);
  std::size_t parsed = 0;
  const double parse_ms = per_call_ms([&] { parsed = hx::core::parse_netstat_rows(table).size(); });
  row(fmt::format("parse a {}-row table (rows)", kTableRows), parsed, parse_ms);
  const double build_ms = per_call_ms([&] {
    records = hx::network::connections_from_netstat(table, {{1000, "svchost.exe"}}).size();
  });
  row(fmt::format("get_connections on {} rows (records)", kTableRows), records, build_ms);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(argc > 1 ? std::stoul(argv[1]) : 10'000);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvorix_network_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
