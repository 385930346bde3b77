#pragma once
// The machine's open connections as the service looks at them.

#include "service/monitoring_loop.h"

namespace hx::service {

ConnectionListing list_observed_connections();

}  // namespace hx::service
