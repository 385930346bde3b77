#pragma once
// Reading the table that `netstat` prints: its rows and their address tokens.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hx::core {

// "TCP" or "UDP" for the first field in any case; none otherwise.
[[nodiscard]] std::optional<std::string> protocol_of(std::string_view field);

struct AddressPort {
  std::string address;
  std::uint16_t port = 0;
};

// One address token of the table. "[addr]:port" needs a port that reads as a number;
// "addr:port" splits at the last colon, "*" standing for 0.0.0.0 and a port that does not read
// (such as "*") giving 0. None for a token that fits neither form ("localhost", "[::1]:abc").
[[nodiscard]] std::optional<AddressPort> parse_address_port(std::string_view token);

// The fields of one row as printed, before any is read. A TCP row has all five; a UDP row has
// no state, and one of three fields also leaves its foreign address out (`remote` empty).
struct NetstatFields {
  std::string protocol;  // "TCP" or "UDP"
  std::string_view local;
  std::string_view remote;
  std::string_view state;
  std::string_view pid;
};

// The fields a line holds; none for headings, blank lines and lines too short for their protocol.
[[nodiscard]] std::optional<NetstatFields> netstat_fields(std::string_view line);
// The fields of every row of the output, in order; they view `output`.
std::vector<NetstatFields> netstat_field_rows(std::string_view output);

// One row of the `netstat -ano` table.
struct NetstatRow {
  std::string protocol;  // "TCP" or "UDP"
  AddressPort local;
  AddressPort remote;
  std::string state;  // empty for UDP
  std::uint32_t pid = 0;
};

// The row of these fields: every field present and readable; none otherwise.
[[nodiscard]] std::optional<NetstatRow> netstat_row_of(NetstatFields fields);
// The row a line holds: every field present and readable; none for headings, blank lines and
// anything that does not fit.
[[nodiscard]] std::optional<NetstatRow> parse_netstat_row(std::string_view line);
// Every row of the output, in order.
std::vector<NetstatRow> parse_netstat_rows(std::string_view output);

}  // namespace hx::core
