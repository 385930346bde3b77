#pragma once
// The summary of the whole hardening store that the /security-hardening page shows.

#include "ipc/json.h"

namespace hx::security_hardening {

// Five objects, memory_protection, secure_logging, rate_limiting, security_events and
// performance, read under one lock so that they agree. The "today" figures count on the local
// calendar day; blocked_requests counts every refusal since the store was created.
ipc::Json get_security_hardening_dashboard();

}  // namespace hx::security_hardening
