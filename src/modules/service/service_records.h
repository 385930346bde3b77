#pragma once
// What get_service_status answers.

#include <string>

#include "ipc/schema.h"

namespace hx::service {

struct ServiceStatus {
  bool installed = false;
  std::string status;  // "running", "stopped", "paused", "unknown" or "not_installed"
  bool can_install = false;
};
HX_RECORD(ServiceStatus, installed, status, can_install);

}  // namespace hx::service
