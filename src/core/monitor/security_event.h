#pragma once
// The events of the real-time monitor, and the four that it raises.

#include <cstdint>
#include <string>
#include <tuple>

#include "ipc/json.h"
#include "ipc/schema.h"

namespace hx::core {

enum class SecurityEventType {
  SuspiciousProcess,
  HighCpuUsage,
  HighMemoryUsage,
  UnusualNetworkActivity,
  DriveSpaceCritical,
  TemperatureWarning,
  NewProcess,
  ProcessTerminated,
  FileSystemChange,
};

struct SecurityEvent {
  std::string id;
  SecurityEventType event_type = SecurityEventType::SuspiciousProcess;
  std::string title;
  std::string description;
  std::string severity;
  std::string timestamp;  // UTC, "%Y-%m-%d %H:%M:%S"
  ipc::Json data;         // measured values by name, in the order added
};

// A new id and the current time; the rest as given.
SecurityEvent make_security_event(SecurityEventType type, std::string title,
                                  std::string description, std::string severity, ipc::Json data);

SecurityEvent high_cpu_event(float cpu_usage);
SecurityEvent high_memory_event(double memory_usage_percent);
// `drive` is the volume's name (its label, possibly empty), not its mount point.
SecurityEvent drive_space_event(const std::string& drive, double used_percent);
SecurityEvent gpu_temperature_event(unsigned celsius);

}  // namespace hx::core

template <>
struct hx::ipc::EnumSchema<hx::core::SecurityEventType> {
  static constexpr std::string_view name = "SecurityEventType";
  static constexpr auto variants = ordered_variants<hx::core::SecurityEventType>(
      {"SuspiciousProcess", "HighCpuUsage", "HighMemoryUsage", "UnusualNetworkActivity",
       "DriveSpaceCritical", "TemperatureWarning", "NewProcess", "ProcessTerminated",
       "FileSystemChange"});
};

template <>
struct hx::ipc::RecordSchema<hx::core::SecurityEvent> {
  using R = hx::core::SecurityEvent;
  static constexpr std::string_view name = "SecurityEvent";
  static constexpr auto fields() {
    return std::tuple{field("id", &R::id),
                      field("event_type", &R::event_type),
                      field("title", &R::title),
                      field("description", &R::description),
                      field("severity", &R::severity),
                      field("timestamp", &R::timestamp),
                      field("data", &R::data)};
  }
};
