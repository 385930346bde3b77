#include "service/observed_connections.h"

namespace hx::service {

ConnectionListing list_observed_connections() {
  return std::unexpected("Failed to run netstat: the connection listing is not built yet");
}

}  // namespace hx::service
