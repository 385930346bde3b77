/*
 * Turns the text of `netstat -ano` into connection records and joins each row with the name of its
 * process and a host name already in the cache. The listing runs netstat first and takes the
 * process table afterwards. The parsed rows then become records one by one, and the finished list
 * is cut to the limit last.
 */
#include "modules/network/connections.h"

#include <algorithm>

#include "core/text/netstat_text.h"
#include "core/text/unicode_text.h"
#include "core/text/uuid.h"
#include "modules/network/hostname_cache.h"
#include "platform/clock.h"
#include "platform/system_info.h"
#include "platform/time_text.h"
#include "platform/tool_runner.h"

namespace hx::network {
namespace {

std::string process_name_of(std::uint32_t pid, const ProcessNames& names) {
  auto name = names.find(pid);
  return name != names.end() ? name->second : "PID:" + std::to_string(pid);
}

// The cache answers in two layers: the outer one is empty when it holds nothing for the address,
// the inner one when an entry carries no name. Both leave the field out.
ipc::Omissible<std::string> resolved_name_of(std::string_view address) {
  auto cached = cached_hostname(address);
  if (!cached || !*cached) return {};
  return **cached;
}

NetworkConnection record_of(core::NetstatRow row, const ProcessNames& names) {
  NetworkConnection connection;
  connection.id = core::new_uuid_string();
  connection.process_name = process_name_of(row.pid, names);
  connection.process_id = row.pid;
  // Has to run before the remote address is moved out of the row below; afterwards the lookup
  // would see a moved-from string.
  connection.remote_hostname = resolved_name_of(row.remote.address);
  connection.local_address = std::move(row.local.address);
  connection.local_port = row.local.port;
  connection.remote_address = std::move(row.remote.address);
  connection.remote_port = row.remote.port;
  connection.protocol = std::move(row.protocol);
  connection.state = std::move(row.state);
  connection.established_at = platform::to_rfc3339_offset(platform::clock().now());
  return connection;
}

ProcessNames running_process_names() {
  ProcessNames names;
  // emplace keeps the first name if a process id turns up twice.
  for (auto& process : platform::system_info_reader().processes())
    names.emplace(process.pid, std::move(process.name));
  return names;
}

}  // namespace

void limit_connections(std::vector<NetworkConnection>& connections) {
  if (connections.size() <= kConnectionLimit) return;
  std::stable_sort(connections.begin(), connections.end(),
                   [](const NetworkConnection& a, const NetworkConnection& b) {
                     // With 250 records of which 30 are established, all 30 stay and the other 170
                     // places go to the remaining records in name order. Names compare byte by
                     // byte, so upper-case letters sort before lower-case ones.
                     const bool a_established = a.state == "ESTABLISHED";
                     const bool b_established = b.state == "ESTABLISHED";
                     if (a_established != b_established) return a_established;
                     return a.process_name < b.process_name;
                   });
  connections.resize(kConnectionLimit);
}

std::vector<NetworkConnection> connections_from_netstat(std::string_view output,
                                                        const ProcessNames& process_names) {
  std::vector<NetworkConnection> connections;
  for (auto& row : core::parse_netstat_rows(core::lossy_utf8(output)))
    connections.push_back(record_of(std::move(row), process_names));
  limit_connections(connections);
  return connections;
}

std::expected<std::vector<NetworkConnection>, std::string> get_connections() {
  auto netstat = platform::tool_runner().run({"netstat", {"-ano"}});
  if (!netstat) return std::unexpected("Failed to run netstat: " + netstat.error().message);
  // A process that ended between the two readings has no name here, and its records show "PID:"
  // and the number.
  return connections_from_netstat(netstat->stdout_text, running_process_names());
}

}  // namespace hx::network
