#pragma once
// The enumerations that page commands accept as arguments or inside their records, with the
// exact variant spellings they are read and written with.

#include "ipc/schema.h"

namespace hx::core {

enum class Role { Admin, Manager, Analyst, Auditor, ReadOnly };
enum class AlertLevel { Info, Warning, Error, Critical };
enum class InstanceStatus { Online, Offline, Maintenance, Error };
enum class BreachStatus { Investigating, Contained, Resolved, Closed };
enum class Severity { Low, Medium, High, Critical };
enum class ComplianceFramework { Gdpr, Hipaa, Pcidds, SoX, Other };
enum class SubjectRequestType {
  Access,
  Rectification,
  Erasure,
  Restriction,
  Portability,
  Objection
};
enum class MemoryViolationType {
  BufferOverflow,
  UseAfterFree,
  DoubleFree,
  InvalidAccess,
  HeapCorruption,
  StackCorruption
};
enum class ConsentType { Marketing, Analytics, Processing, Profiling, ThirdPartySharing };
enum class LogLevel { Debug, Info, Warning, Error, Critical };
enum class PluginCategory {
  Scanner,
  Firewall,
  Encryption,
  NetworkMonitor,
  VulnerabilityScanner,
  ThreatIntelligence,
  DataProtection,
  Authentication,
  Reporting,
  Integration,
  Other
};
enum class PluginPermission {
  FileSystemRead,
  FileSystemWrite,
  NetworkAccess,
  SystemInfo,
  ProcessList,
  RegistryAccess,
  AdminPrivileges,
  NotificationSend,
  SettingsModify
};
enum class DataCategory { Personal, Sensitive, Health, Financial, Contact, Behavioral, Technical };
enum class DataSensitivity { Public, Internal, Confidential, Restricted };

}  // namespace hx::core

namespace hx::ipc {

#define HX_ENUM_SCHEMA(Type, ...)                                               \
  template <>                                                                   \
  struct EnumSchema<core::Type> {                                               \
    static constexpr std::string_view name = #Type;                             \
    static constexpr auto variants = ordered_variants<core::Type>(__VA_ARGS__); \
  }

HX_ENUM_SCHEMA(Role, {"Admin", "Manager", "Analyst", "Auditor", "ReadOnly"});
HX_ENUM_SCHEMA(AlertLevel, {"Info", "Warning", "Error", "Critical"});
HX_ENUM_SCHEMA(InstanceStatus, {"Online", "Offline", "Maintenance", "Error"});
HX_ENUM_SCHEMA(BreachStatus, {"Investigating", "Contained", "Resolved", "Closed"});
HX_ENUM_SCHEMA(Severity, {"Low", "Medium", "High", "Critical"});
HX_ENUM_SCHEMA(ComplianceFramework, {"Gdpr", "Hipaa", "Pcidds", "SoX", "Other"});
HX_ENUM_SCHEMA(SubjectRequestType,
               {"Access", "Rectification", "Erasure", "Restriction", "Portability", "Objection"});
HX_ENUM_SCHEMA(MemoryViolationType, {"BufferOverflow", "UseAfterFree", "DoubleFree",
                                     "InvalidAccess", "HeapCorruption", "StackCorruption"});
HX_ENUM_SCHEMA(ConsentType,
               {"Marketing", "Analytics", "Processing", "Profiling", "ThirdPartySharing"});
HX_ENUM_SCHEMA(LogLevel, {"Debug", "Info", "Warning", "Error", "Critical"});
HX_ENUM_SCHEMA(PluginCategory, {"scanner", "firewall", "encryption", "network_monitor",
                                "vulnerability_scanner", "threat_intelligence", "data_protection",
                                "authentication", "reporting", "integration", "other"});
HX_ENUM_SCHEMA(PluginPermission, {"file_system_read", "file_system_write", "network_access",
                                  "system_info", "process_list", "registry_access",
                                  "admin_privileges", "notification_send", "settings_modify"});
HX_ENUM_SCHEMA(DataCategory, {"Personal", "Sensitive", "Health", "Financial", "Contact",
                              "Behavioral", "Technical"});
HX_ENUM_SCHEMA(DataSensitivity, {"Public", "Internal", "Confidential", "Restricted"});

#undef HX_ENUM_SCHEMA

}  // namespace hx::ipc
