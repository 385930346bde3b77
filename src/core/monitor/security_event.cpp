/*
 * Builds the monitor's events. Each of the four specific builders collects its measured values as
 * JSON, words them in a description and passes both to make_security_event, which adds the id and
 * time. No threshold is tested here: the monitor's checks decide when to raise an event.
 */
#include "core/monitor/security_event.h"

#include <utility>

#include <fmt/format.h>

#include "core/text/uuid.h"
#include "platform/clock.h"
#include "platform/time_text.h"

namespace hx::core {

SecurityEvent make_security_event(SecurityEventType type, std::string title,
                                  std::string description, std::string severity, ipc::Json data) {
  // The values fill SecurityEvent by position, so their order must follow the struct's fields. The
  // timestamp is when the event is built, not when it is delivered.
  return {new_uuid_string(),   type,
          std::move(title),    std::move(description),
          std::move(severity), platform::to_plain_utc(platform::clock().now()),
          std::move(data)};
}

SecurityEvent high_cpu_event(float cpu_usage) {
  ipc::Json data = ipc::Json::object();
  data["cpu_usage"] = ipc::json_float(cpu_usage);
  // The text rounds to one decimal while the data keeps the unrounded reading: 93.27 reads as
  // 93.3%.
  return make_security_event(SecurityEventType::HighCpuUsage, "High CPU Usage Detected",
                             fmt::format("CPU usage spiked to {:.1f}%", cpu_usage), "medium",
                             std::move(data));
}

SecurityEvent high_memory_event(double memory_usage_percent) {
  ipc::Json data = ipc::Json::object();
  data["memory_usage_percent"] = ipc::json_double(memory_usage_percent);
  return make_security_event(SecurityEventType::HighMemoryUsage, "High Memory Usage Detected",
                             fmt::format("Memory usage at {:.1f}%", memory_usage_percent), "high",
                             std::move(data));
}

SecurityEvent drive_space_event(const std::string& drive, double used_percent) {
  ipc::Json data = ipc::Json::object();
  // The name goes in as given, so a volume with an empty label has an empty "drive" value and no
  // name in its description.
  data["drive"] = drive;
  data["used_percent"] = ipc::json_double(used_percent);
  return make_security_event(SecurityEventType::DriveSpaceCritical, "Critical Drive Space",
                             fmt::format("Drive {} is {:.1f}% full", drive, used_percent),
                             "critical", std::move(data));
}

SecurityEvent gpu_temperature_event(unsigned celsius) {
  ipc::Json data = ipc::Json::object();
  data["sensor"] = "GPU";
  // The reading is in whole degrees, so the text needs no rounding.
  data["temperature"] = celsius;
  return make_security_event(SecurityEventType::TemperatureWarning, "High GPU Temperature Warning",
                             fmt::format("GPU temperature is {}°C", celsius), "high",
                             std::move(data));
}

}  // namespace hx::core
