#pragma once
// The enumerations that page commands accept as arguments or inside their records, with the
// exact variant spellings they are read and written with.

#include "ipc/schema.h"

namespace hx::core {

HX_ENUM(MemoryViolationType, (BufferOverflow, "BufferOverflow"), (UseAfterFree, "UseAfterFree"),
        (DoubleFree, "DoubleFree"), (InvalidAccess, "InvalidAccess"),
        (HeapCorruption, "HeapCorruption"), (StackCorruption, "StackCorruption"));
HX_ENUM(LogLevel, (Debug, "Debug"), (Info, "Info"), (Warning, "Warning"), (Error, "Error"),
        (Critical, "Critical"));
HX_ENUM(PluginCategory, (Scanner, "scanner"), (Firewall, "firewall"), (Encryption, "encryption"),
        (NetworkMonitor, "network_monitor"), (VulnerabilityScanner, "vulnerability_scanner"),
        (ThreatIntelligence, "threat_intelligence"), (DataProtection, "data_protection"),
        (Authentication, "authentication"), (Reporting, "reporting"), (Integration, "integration"),
        (Other, "other"));
HX_ENUM(PluginPermission, (FileSystemRead, "file_system_read"),
        (FileSystemWrite, "file_system_write"), (NetworkAccess, "network_access"),
        (SystemInfo, "system_info"), (ProcessList, "process_list"),
        (RegistryAccess, "registry_access"), (AdminPrivileges, "admin_privileges"),
        (NotificationSend, "notification_send"), (SettingsModify, "settings_modify"));

}  // namespace hx::core
