/*
 * Runs netstat, turns the LISTENING lines whose local port is in a fixed table into items, and
 * scores them. Data goes one way: netstat_output gives the raw text, exposure_items parses it line
 * by line, and snapshot_of counts and scores the items. Only attack_surface_snapshot reaches the
 * tool runner and the clock; the other two public functions work on their arguments alone. Nothing
 * is kept between calls.
 */
#include "modules/flagship/attack_surface.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "modules/flagship/command_runner.h"
#include "platform/clock.h"
#include "platform/time_text.h"
#include "platform/tool_runner.h"

namespace hx::flagship {
namespace {

struct ExposureRule {
  std::string_view name;
  std::string_view severity;
  std::uint16_t port;
  std::string_view action;
};

// Each port stands here once, so the first match in rule_for is the only one. snapshot_of compares
// severities as exact text: "critical" and "high" earn extra points, while "medium" adds just the
// 5 that every item gets.
constexpr ExposureRule kExposureRules[] = {
    {"RDP", "critical", 3389, "Restrict RDP access to trusted networks or use a VPN."},
    {"SMB", "high", 445, "Ensure SMB is properly secured and remove unnecessary shares."},
    {"RPC Endpoint Mapper", "high", 135, "Restrict RPC endpoint mapper to trusted networks."},
    {"Telnet", "critical", 23, "Disable Telnet and use SSH instead."},
    {"FTP", "critical", 21, "Disable FTP and use SFTP/SCP instead."},
    {"MSSQL", "medium", 1433, "Restrict SQL Server access to application servers only."},
    {"MySQL", "medium", 3306, "Restrict MySQL access to application servers only."},
    {"PostgreSQL", "medium", 5432, "Restrict PostgreSQL access to application servers only."},
    {"VNC", "high", 5900, "Disable VNC or restrict to trusted networks with strong auth."},
    {"HTTP Proxy", "medium", 8080, "Review HTTP proxy exposure and restrict access."},
};

constexpr std::uint32_t kBaseScore = 10;
constexpr std::uint32_t kMaxScore = 100;

// The port after the local address's last colon: decimal, one leading '+' allowed.
std::optional<std::uint16_t> local_port(std::string_view address) {
  // The last colon, because an IPv6 address has colons of its own: "[::]:445" gives "445".
  const auto colon = address.rfind(':');
  std::string_view port = colon == std::string_view::npos ? address : address.substr(colon + 1);
  return core::plain_decimal<std::uint16_t>(port);
}

const ExposureRule* rule_for(std::uint16_t port) {
  for (const ExposureRule& rule : kExposureRules) {
    if (rule.port == port) return &rule;
  }
  return nullptr;
}

std::optional<ExposureItem> item_of_line(std::string_view line) {
  if (line.find("LISTENING") == std::string_view::npos) return std::nullopt;
  const auto fields = core::blank_separated_words(line);
  if (fields.size() < 2) return std::nullopt;
  const auto port = local_port(fields[1]);
  const ExposureRule* rule = port ? rule_for(*port) : nullptr;
  if (!rule) return std::nullopt;
  return ExposureItem{fmt::format("exp-port-{}", rule->port),
                      "open_port",
                      fmt::format("0.0.0.0:{} ({})", rule->port, rule->name),
                      std::string(rule->severity),
                      "open",
                      std::string(rule->action)};
}

std::uint32_t count_severity(const std::vector<ExposureItem>& items, std::string_view severity) {
  return static_cast<std::uint32_t>(std::ranges::count_if(
      items, [&](const ExposureItem& item) { return item.severity == severity; }));
}

// A failed run becomes empty text, which parses to no items and so to the base score of 10.
std::string netstat_output() {
  platform::ToolRequest request{"netstat", {"-an"}, std::nullopt, platform::kToolTimeLimit};
  auto ran = platform::tool_runner().run(request);
  return ran ? ran->stdout_text : std::string();
}

}  // namespace

std::vector<ExposureItem> exposure_items(std::string_view netstat_output) {
  std::vector<ExposureItem> items;
  for (std::string_view line : core::text_lines(netstat_output)) {
    if (auto item = item_of_line(line)) items.push_back(std::move(*item));
  }
  return items;
}

AttackSurfaceSnapshot snapshot_of(std::vector<ExposureItem> items, std::string last_updated) {
  AttackSurfaceSnapshot snapshot;
  snapshot.open_exposures = static_cast<std::uint32_t>(items.size());
  snapshot.critical_exposures = count_severity(items, "critical");
  // Counted wide, so that many items cannot wrap around before the cap.
  const std::uint64_t score = kBaseScore + 5ULL * snapshot.open_exposures +
                              20ULL * snapshot.critical_exposures +
                              10ULL * count_severity(items, "high");
  // RDP and SMB together give 10 + 5 * 2 + 20 + 10 = 50. One item for each of the ten rules would
  // give 150, cut to 100; the cap comes before the cast because the field has only 8 bits.
  snapshot.overall_exposure_score =
      static_cast<std::uint8_t>(std::min<std::uint64_t>(score, kMaxScore));
  snapshot.last_updated = std::move(last_updated);
  // Moved last, since the counts above still read the items.
  snapshot.items = std::move(items);
  return snapshot;
}

AttackSurfaceSnapshot attack_surface_snapshot() {
  auto items = exposure_items(core::lossy_utf8(netstat_output()));
  return snapshot_of(std::move(items), platform::to_rfc3339_offset(platform::clock().now()));
}

}  // namespace hx::flagship
