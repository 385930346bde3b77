#pragma once
// The secure-boot record and the dashboard's summary of the store; both only read.

#include "modules/tamper_detection/tamper_detection_records.h"

namespace hx::tamper_detection {

SecureBootInfo get_secure_boot_status();
TamperDashboard get_tamper_detection_dashboard();

}  // namespace hx::tamper_detection
