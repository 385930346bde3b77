#pragma once
// The service's configuration, stored as JSON text in the setting "service_config". It is read
// whole or not at all: any fault in the text gives every field its default.

#include <cstdint>
#include <string_view>

#include "ipc/schema.h"

namespace hx::service {

struct ServiceConfig {
  std::uint64_t monitoring_interval_secs = 60;
  std::uint64_t heartbeat_interval_secs = 30;
  bool auto_scan_enabled = true;
  bool real_time_protection = true;  // carried along; the loop does not consult it
  bool network_monitoring = true;

  bool operator==(const ServiceConfig&) const = default;
};
HX_RECORD(ServiceConfig, monitoring_interval_secs, heartbeat_interval_secs, auto_scan_enabled,
          real_time_protection, network_monitoring);

// The text as a configuration through the strict reader; the defaults when it does not fit.
ServiceConfig parse_service_config(std::string_view text);

// The stored setting, or the defaults when it is absent or cannot be read.
ServiceConfig load_service_config();

}  // namespace hx::service
