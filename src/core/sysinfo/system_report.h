#pragma once
// The system-information report: operating system, host, memory, drives with a health word,
// temperatures, network counters and load, as one SystemInfo record.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ipc/schema.h"
#include "platform/system_info.h"

namespace hx::core {

struct SmartHealth {
  std::string overall_health;
  std::optional<float> temperature;
  std::optional<std::uint64_t> power_on_hours;
  std::optional<std::uint64_t> reallocated_sectors;
  std::optional<std::uint64_t> pending_sectors;
  std::optional<std::uint64_t> uncorrectable_errors;
};
HX_RECORD(SmartHealth, overall_health, temperature, power_on_hours, reallocated_sectors,
          pending_sectors, uncorrectable_errors);

// How full a drive is: "critical" above 95 % used, "warning" above 85 %, else "healthy".
HX_ENUM(DriveHealth, (Healthy, "healthy"), (Warning, "warning"), (Critical, "critical"));

struct DriveInfo {
  std::string name;
  std::string mount_point;
  double total_space_gb = 0;
  double available_space_gb = 0;
  double used_space_gb = 0;
  DriveHealth health_status = DriveHealth::Healthy;
  std::string file_system;
  std::optional<SmartHealth> smart_health;  // no drive health data is read
};
HX_RECORD(DriveInfo, name, mount_point, total_space_gb, available_space_gb, used_space_gb,
          health_status, file_system, smart_health);

struct FanSpeed {
  std::string name;
  std::uint32_t speed_rpm = 0;
};
HX_RECORD(FanSpeed, name, speed_rpm);

struct SensorReadings {
  std::optional<float> cpu_temperature;
  std::optional<float> gpu_temperature;
  std::optional<float> motherboard_temperature;
  std::vector<FanSpeed> fan_speeds;
};
HX_RECORD(SensorReadings, cpu_temperature, gpu_temperature, motherboard_temperature, fan_speeds);

struct NetworkInterfaceStats {
  std::string interface_name;
  std::uint64_t bytes_sent = 0;
  std::uint64_t bytes_received = 0;
  std::uint64_t packets_sent = 0;
  std::uint64_t packets_received = 0;
  std::uint64_t errors_in = 0;
  std::uint64_t errors_out = 0;
};
HX_RECORD(NetworkInterfaceStats, interface_name, bytes_sent, bytes_received, packets_sent,
          packets_received, errors_in, errors_out);

struct SystemLoad {
  float cpu_usage_percent = 0;
  float memory_usage_percent = 0;
  float disk_io_percent = 0;
};
HX_RECORD(SystemLoad, cpu_usage_percent, memory_usage_percent, disk_io_percent);

struct AdvancedSystemInfo {
  SensorReadings sensors;
  std::vector<NetworkInterfaceStats> network_interfaces;
  SystemLoad system_load;
};
HX_RECORD(AdvancedSystemInfo, sensors, network_interfaces, system_load);

struct SystemInfo {
  std::string os_name;
  std::string os_version;
  std::string hostname;
  std::uint64_t cpu_cores = 0;
  double total_memory_gb = 0;
  double available_memory_gb = 0;
  double used_memory_gb = 0;
  std::vector<DriveInfo> drives;
  AdvancedSystemInfo advanced;
};
HX_RECORD(SystemInfo, os_name, os_version, hostname, cpu_cores, total_memory_gb,
          available_memory_gb, used_memory_gb, drives, advanced);

// The report of this moment. Refreshes the shared MonitorSystem at most every two seconds.
SystemInfo system_info_report();

// Bytes in units of 2^30.
double gigabytes(std::uint64_t bytes);
// (total − available) ÷ total × 100; not a number for a zero-size disk.
double drive_used_percent(double total_gb, double available_gb);
// "critical" above 95 % used, "warning" above 85 %, else "healthy" (also for a zero-size disk).
DriveHealth drive_health_status(double total_gb, double available_gb);
DriveInfo drive_info(const platform::DiskSample& disk);
// The first sensor whose label names a CPU, and the first other one that names the board.
SensorReadings pick_temperatures(const std::vector<platform::SensorSample>& sensors);
// The reader's name, a blank and its version; the name alone without a version; "Unknown".
std::string os_version_text(const platform::OsSample& os);

}  // namespace hx::core
