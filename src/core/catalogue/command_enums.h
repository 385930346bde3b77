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
HX_ENUM(MemoryViolationType, (BufferOverflow, "BufferOverflow"), (UseAfterFree, "UseAfterFree"),
        (DoubleFree, "DoubleFree"), (InvalidAccess, "InvalidAccess"),
        (HeapCorruption, "HeapCorruption"), (StackCorruption, "StackCorruption"));
HX_ENUM(LogLevel, (Debug, "Debug"), (Info, "Info"), (Warning, "Warning"), (Error, "Error"),
        (Critical, "Critical"));

}  // namespace hx::core
