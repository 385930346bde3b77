/*
 * Turns netstat output into typed rows in two stages. Each line is first split into words, which
 * are given their meaning by protocol and word count; `netstat_row_of` then reads the addresses
 * and the process id, and gives no row if one of them fails. The fields of the first stage are
 * views into the caller's text, which must outlive them, while finished rows own their strings.
 */
#include "core/text/netstat_text.h"

#include "core/text/tool_text.h"

namespace hx::core {
namespace {

std::optional<std::uint32_t> pid_of(std::string_view field) {
  return plain_decimal<std::uint32_t>(field);
}

// "[::1]:49664": the port is two characters past the bracket, whatever the one between is.
std::optional<AddressPort> parse_bracketed(std::string_view token) {
  const auto close = token.find(']');
  // `substr` throws when it starts beyond the end, so one character must follow the bracket.
  // "[::1]:" passes this test and then fails on its empty port.
  if (close == std::string_view::npos || close + 1 >= token.size()) return std::nullopt;
  auto port = plain_decimal<std::uint16_t>(token.substr(close + 2));
  if (!port) return std::nullopt;
  return AddressPort{std::string(token.substr(1, close - 1)), *port};
}

}  // namespace

std::optional<NetstatRow> netstat_row_of(NetstatFields fields) {
  auto local = parse_address_port(fields.local);
  auto remote = parse_address_port(fields.remote);
  auto pid = pid_of(fields.pid);
  // A UDP row of three fields stops here: its empty `remote` holds no colon, so it does not parse,
  // though `netstat_field_rows` still lists it.
  if (!local || !remote || !pid) return std::nullopt;
  return NetstatRow{std::move(fields.protocol), std::move(*local), std::move(*remote),
                    std::string(fields.state), *pid};
}

std::optional<std::string> protocol_of(std::string_view field) {
  if (field.size() != 3) return std::nullopt;
  std::string upper(field);
  for (auto& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper != "TCP" && upper != "UDP") return std::nullopt;
  return upper;
}

std::optional<AddressPort> parse_address_port(std::string_view token) {
  if (token.starts_with('[')) return parse_bracketed(token);
  // Searching from the end keeps the colons of an address without brackets: "::1:80" gives "::1"
  // and 80.
  const auto colon = token.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto address = token.substr(0, colon);
  auto port = plain_decimal<std::uint16_t>(token.substr(colon + 1));
  return AddressPort{address == "*" ? "0.0.0.0" : std::string(address), port.value_or(0)};
}

std::optional<NetstatFields> netstat_fields(std::string_view line) {
  const auto fields = core::blank_separated_words(line);
  if (fields.size() < 3) return std::nullopt;
  auto protocol = protocol_of(fields[0]);
  if (!protocol) return std::nullopt;
  if (*protocol == "UDP") {
    // With three words the last is the process id; with four, the foreign address stands before
    // it.
    if (fields.size() == 3)
      return NetstatFields{std::move(*protocol), fields[1], {}, {}, fields[2]};
    return NetstatFields{std::move(*protocol), fields[1], fields[2], {}, fields[3]};
  }
  // Headings have already failed in `protocol_of`; this drops TCP lines cut short before the
  // process id.
  if (fields.size() < 5) return std::nullopt;
  return NetstatFields{std::move(*protocol), fields[1], fields[2], fields[3], fields[4]};
}

std::vector<NetstatFields> netstat_field_rows(std::string_view output) {
  std::vector<NetstatFields> rows;
  for (auto line : core::text_lines(output, core::kToolOutputLinesNoFinalEmpty)) {
    if (auto fields = netstat_fields(line)) rows.push_back(std::move(*fields));
  }
  return rows;
}

std::optional<NetstatRow> parse_netstat_row(std::string_view line) {
  auto fields = netstat_fields(line);
  return fields ? netstat_row_of(std::move(*fields)) : std::nullopt;
}

std::vector<NetstatRow> parse_netstat_rows(std::string_view output) {
  std::vector<NetstatRow> rows;
  for (auto& fields : netstat_field_rows(output)) {
    if (auto row = netstat_row_of(std::move(fields))) rows.push_back(std::move(*row));
  }
  return rows;
}

}  // namespace hx::core
