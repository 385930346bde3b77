#pragma once
// The ping time of a catalogue server, measured with Windows's `ping`.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace hx::vpn {

// The average round trip that `ping` printed: the number after the last "=" of the first line
// holding "Average", without trailing "ms". None when no line holds it (another language, a host
// that does not resolve) or it is no unsigned 32-bit number.
[[nodiscard]] std::optional<std::uint32_t> ping_average(std::string_view ping_output);

// Pings the catalogue server's host three times; its average, else its listed ping (999 when it
// lists none). Fails with "Server not found: <id>" before any tool runs, or with the system's text
// when `ping` cannot start.
[[nodiscard]] std::expected<std::uint32_t, std::string> ping_vpn_server(
    const std::string& server_id);

}  // namespace hx::vpn
