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
  if (close == std::string_view::npos || close + 1 >= token.size()) return std::nullopt;
  auto port = plain_decimal<std::uint16_t>(token.substr(close + 2));
  if (!port) return std::nullopt;
  return AddressPort{std::string(token.substr(1, close - 1)), *port};
}

}  // namespace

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
  const auto colon = token.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto address = token.substr(0, colon);
  auto port = plain_decimal<std::uint16_t>(token.substr(colon + 1));
  return AddressPort{address == "*" ? "0.0.0.0" : std::string(address), port.value_or(0)};
}

std::optional<NetstatRow> parse_netstat_row(std::string_view line) {
  const auto fields = core::blank_separated_words(line);
  if (fields.size() < 4) return std::nullopt;
  auto protocol = protocol_of(fields[0]);
  if (!protocol) return std::nullopt;
  auto local = parse_address_port(fields[1]);
  auto remote = parse_address_port(fields[2]);
  if (!local || !remote) return std::nullopt;
  const bool udp = *protocol == "UDP";
  if (!udp && fields.size() < 5) return std::nullopt;
  auto pid = pid_of(udp ? fields[3] : fields[4]);
  if (!pid) return std::nullopt;
  return NetstatRow{std::move(*protocol), std::move(*local), std::move(*remote),
                    udp ? std::string() : std::string(fields[3]), *pid};
}

std::vector<NetstatRow> parse_netstat_rows(std::string_view output) {
  std::vector<NetstatRow> rows;
  for (auto line : core::text_lines(output, core::kToolOutputLinesNoFinalEmpty)) {
    if (auto row = parse_netstat_row(line)) rows.push_back(std::move(*row));
  }
  return rows;
}

}  // namespace hx::core
