#pragma once
// The connection list: the machine's live TCP and UDP endpoints as `netstat -ano` lists them.
// The service loop calls get_connections from its own thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "modules/network/connection_records.h"

namespace hx::network {

inline constexpr std::size_t kConnectionLimit = 200;

// Every endpoint of `netstat -ano`, named after its process, with the host name the network
// monitor has resolved for its remote address, if any; never waits for a lookup. At most
// kConnectionLimit (see limit_connections). Fails only when netstat cannot be run ("Failed to run
// netstat: " and the system's error). Blocks while netstat runs; safe from several threads.
[[nodiscard]] std::expected<std::vector<NetworkConnection>, std::string> get_connections();

using ProcessNames = std::unordered_map<std::uint32_t, std::string>;

// The records of one `netstat -ano` output, in its order, limited as get_connections limits them.
std::vector<NetworkConnection> connections_from_netstat(std::string_view output,
                                                        const ProcessNames& process_names);

// Beyond kConnectionLimit records, keeps the first kConnectionLimit after a stable sort that puts
// "ESTABLISHED" first and then orders by process name; up to it, leaves the list as it is.
void limit_connections(std::vector<NetworkConnection>& connections);

}  // namespace hx::network
