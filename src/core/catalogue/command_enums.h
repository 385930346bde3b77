#pragma once
// The enumerations that page commands accept as arguments or inside their records, with the
// exact variant spellings they are read and written with.

#include "ipc/schema.h"

namespace hx::core {

HX_ENUM(Role, (Admin, "Admin"), (Manager, "Manager"), (Analyst, "Analyst"), (Auditor, "Auditor"),
        (ReadOnly, "ReadOnly"));
HX_ENUM(AlertLevel, (Info, "Info"), (Warning, "Warning"), (Error, "Error"), (Critical, "Critical"));
HX_ENUM(InstanceStatus, (Online, "Online"), (Offline, "Offline"), (Maintenance, "Maintenance"),
        (Error, "Error"));

}  // namespace hx::core
