// Importing a firewall rule file into the emulated Windows Firewall: import_firewall_rules on
// files of a quarter, half and all of RULES rules, each into a fresh state, so that time per rule
// can be seen to stay flat; next to it one read and one write of the state the largest import
// leaves, the floor that an import, which reads and writes it once, cannot go under.
//
//   halvorix_firewall_bench [RULES]      (default 2000)
//
// No Linux firewall loader (nft, iptables-restore) runs beside it: even their check modes talk
// to the host's firewall through netlink.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "elapsed.h"
#include "modules/network/firewall_checksum.h"
#include "modules/network/firewall_export.h"
#include "platform/emulated_windows/host.h"
#include "platform/emulated_windows/state.h"
#include "platform/file_write.h"
#include "platform/tool_runner.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
namespace ew = hx::platform::emulated_windows;
using hx::bench::seconds_since;
using Clock = std::chrono::steady_clock;

// A rule file as an export writes it: TCP rules on distinct ports, both actions and directions.
std::string rule_file(std::size_t count) {
  std::vector<hx::network::FirewallRule> rules(count);
  for (std::size_t i = 0; i < count; ++i) {
    rules[i].name = fmt::format("Imported rule {}", i);
    rules[i].action = i % 2 ? "allow" : "block";
    rules[i].direction = i % 3 ? "inbound" : "outbound";
    rules[i].protocol = "tcp";
    rules[i].local_port = std::to_string(1024 + i % 60000);
  }
  const std::string checksum = hx::network::rules_checksum(rules);
  return hx::network::firewall_export_text({"1.0", "2026-01-01T00:00:00+00:00", rules, checksum});
}

void row(const std::string& what, std::size_t rules, double seconds) {
  const double per_rule_us = rules ? seconds * 1e6 / static_cast<double>(rules) : 0.0;
  fmt::print("{:<44} {:>8} {:>10.3f} {:>12.1f}\n", what, rules, seconds, per_rule_us);
}

// Imports `count` rules into a fresh, elevated emulated host in `folder`; answers the state file.
fs::path import_into(const fs::path& folder, std::size_t count) {
  const fs::path file = folder / "rules.json";
  if (!hx::platform::write_file_atomically(file, rule_file(count)))
    throw std::runtime_error("cannot write " + file.string());
  std::ostringstream notes;
  ew::install_emulated_windows_host(folder, notes);
  if (!ew::EmulatedState(ew::state_file_in(folder)).set_elevated(true))
    throw std::runtime_error("cannot elevate the emulated host");
  const auto start = Clock::now();
  auto result = hx::network::import_firewall_rules(file.string(), true, notes);
  const double seconds = seconds_since(start);
  if (!result || result->imported != count)
    throw std::runtime_error(result ? result->message : result.error());
  row(fmt::format("import_firewall_rules, {} rules", count), count, seconds);
  hx::platform::set_tool_runner(nullptr);
  return ew::state_file_in(folder);
}

void run(std::size_t rules) {
  hx::bench::ScratchFolder scratch;
  fmt::print("{:<44} {:>8} {:>10} {:>12}\n", "run", "rules", "s", "us/rule");
  fs::path state;
  for (std::size_t count : {rules / 4, rules / 2, rules}) {
    const fs::path folder = scratch.path() / std::to_string(count);
    fs::create_directories(folder);
    state = import_into(folder, count);
  }
  ew::EmulatedState file(state);
  const auto start = Clock::now();
  if (!file.update([](ew::StateDocument&) {}))
    throw std::runtime_error("cannot read and write " + state.string());
  row("one read and one write of that state", rules, seconds_since(start));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(argc > 1 ? std::stoul(argv[1]) : 2000);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvorix_firewall_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
