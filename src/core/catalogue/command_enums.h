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
HX_ENUM(BreachStatus, (Investigating, "Investigating"), (Contained, "Contained"),
        (Resolved, "Resolved"), (Closed, "Closed"));
HX_ENUM(Severity, (Low, "Low"), (Medium, "Medium"), (High, "High"), (Critical, "Critical"));
HX_ENUM(ComplianceFramework, (Gdpr, "Gdpr"), (Hipaa, "Hipaa"), (Pcidds, "Pcidds"), (SoX, "SoX"),
        (Other, "Other"));
HX_ENUM(SubjectRequestType, (Access, "Access"), (Rectification, "Rectification"),
        (Erasure, "Erasure"), (Restriction, "Restriction"), (Portability, "Portability"),
        (Objection, "Objection"));
HX_ENUM(MemoryViolationType, (BufferOverflow, "BufferOverflow"), (UseAfterFree, "UseAfterFree"),
        (DoubleFree, "DoubleFree"), (InvalidAccess, "InvalidAccess"),
        (HeapCorruption, "HeapCorruption"), (StackCorruption, "StackCorruption"));
HX_ENUM(ConsentType, (Marketing, "Marketing"), (Analytics, "Analytics"), (Processing, "Processing"),
        (Profiling, "Profiling"), (ThirdPartySharing, "ThirdPartySharing"));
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
HX_ENUM(DataCategory, (Personal, "Personal"), (Sensitive, "Sensitive"), (Health, "Health"),
        (Financial, "Financial"), (Contact, "Contact"), (Behavioral, "Behavioral"),
        (Technical, "Technical"));
HX_ENUM(DataSensitivity, (Public, "Public"), (Internal, "Internal"), (Confidential, "Confidential"),
        (Restricted, "Restricted"));

}  // namespace hx::core
