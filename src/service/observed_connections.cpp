/*
 * Turns the network module's connection list into the service's own records, moving the strings
 * out of it, and passes a listing error on unchanged.
 */
#include "service/observed_connections.h"

#include "modules/network/connections.h"

namespace hx::service {

ConnectionListing list_observed_connections() {
  auto listed = network::get_connections();
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<ObservedConnection> observed;
  observed.reserve(listed->size());
  for (auto& connection : *listed) {
    // Filled by position, so the order must follow the fields of ObservedConnection.
    observed.push_back({std::move(connection.remote_address), connection.remote_port,
                        std::move(connection.process_name), std::move(connection.local_address),
                        connection.local_port, connection.process_id});
  }
  return observed;
}

}  // namespace hx::service
