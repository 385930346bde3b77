#pragma once
// The events of the real-time monitor, and the four that it raises.

#include <cstdint>
#include <string>
#include <tuple>

#include "ipc/json.h"
#include "ipc/schema.h"

namespace hx::core {

HX_ENUM(SecurityEventType, (SuspiciousProcess, "SuspiciousProcess"), (HighCpuUsage, "HighCpuUsage"),
        (HighMemoryUsage, "HighMemoryUsage"), (UnusualNetworkActivity, "UnusualNetworkActivity"),
        (DriveSpaceCritical, "DriveSpaceCritical"), (TemperatureWarning, "TemperatureWarning"),
        (NewProcess, "NewProcess"), (ProcessTerminated, "ProcessTerminated"),
        (FileSystemChange, "FileSystemChange"));

struct SecurityEvent {
  std::string id;
  SecurityEventType event_type = SecurityEventType::SuspiciousProcess;
  std::string title;
  std::string description;
  std::string severity;
  std::string timestamp;  // UTC, "%Y-%m-%d %H:%M:%S"
  ipc::Json data;         // measured values by name, in the order added
};
HX_RECORD(SecurityEvent, id, event_type, title, description, severity, timestamp, data);

// A new id and the current time; the rest as given.
SecurityEvent make_security_event(SecurityEventType type, std::string title,
                                  std::string description, std::string severity, ipc::Json data);

SecurityEvent high_cpu_event(float cpu_usage);
SecurityEvent high_memory_event(double memory_usage_percent);
// `drive` is the volume's name (its label, possibly empty), not its mount point.
SecurityEvent drive_space_event(const std::string& drive, double used_percent);
SecurityEvent gpu_temperature_event(unsigned celsius);

}  // namespace hx::core
