// What the network module reads from netstat and PowerShell: the table rows and address tokens
// that the connection list uses, the statistics' counts and the monitor's steps. The first byte
// picks the reader, the rest is the tool's output.

#include "core/text/netstat_text.h"
#include "core/text/tool_text.h"
#include "fuzz_input.h"
#include "modules/network/connections.h"
#include "modules/network/network_monitor.h"
#include "modules/network/network_stats.h"

namespace {

using namespace hx::network;
using namespace hx::core;

void check_rows(std::string_view text) {
  const auto rows = parse_netstat_rows(text);
  for (const auto& row : rows) {
    hx::fuzz::require(row.protocol == "TCP" || row.protocol == "UDP", "a row is TCP or UDP");
    hx::fuzz::require(row.protocol == "TCP" || row.state.empty(), "UDP rows have no state");
  }
  const auto printed = netstat_field_rows(text);
  hx::fuzz::require(rows.size() <= printed.size(), "a whole row is a row of printed fields");
  for (const auto& fields : printed) {
    hx::fuzz::require(fields.protocol == "UDP" || !fields.remote.empty(),
                      "TCP rows name both ends");
    hx::fuzz::require(fields.protocol == "TCP" || fields.state.empty(), "UDP rows have no state");
  }
}

void check_token(std::string_view token) {
  auto read = parse_address_port(token);
  if (!read) return;
  // The address is taken from the token itself, or is the unspecified address for "*".
  hx::fuzz::require(
      token.find(read->address) != std::string_view::npos || read->address == "0.0.0.0",
      "the address comes from the token");
}

void check_counts(std::string_view text) {
  auto counts = count_connections(text);
  hx::fuzz::require(counts.active <= counts.total, "active endpoints are endpoints");
  hx::fuzz::require(count_suspicious_connections(text) <=
                        hx::core::text_lines(text, hx::core::kToolOutputLinesNoFinalEmpty).size(),
                    "at most one suspicious count per line");
}

void check_listing(std::string_view text) {
  auto connections = connections_from_netstat(text, {{4, "System"}});
  hx::fuzz::require(connections.size() <= kConnectionLimit, "the listing is capped");
  for (const auto& c : connections) hx::fuzz::require(!c.id.empty(), "every record has an id");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto text = hx::fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      check_rows(text);
      break;
    case 1:
      check_token(text);
      break;
    case 2:
      check_counts(text);
      break;
    case 3:
      (void)read_blocked_count(text);
      break;
    default:
      check_listing(text);
      break;
  }
  return 0;
}
