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

struct DriveInfo {
  std::string name;
  std::string mount_point;
  double total_space_gb = 0;
  double available_space_gb = 0;
  double used_space_gb = 0;
  std::string health_status;
  std::string file_system;
  std::optional<SmartHealth> smart_health;  // no drive health data is read
};

struct FanSpeed {
  std::string name;
  std::uint32_t speed_rpm = 0;
};

struct SensorReadings {
  std::optional<float> cpu_temperature;
  std::optional<float> gpu_temperature;
  std::optional<float> motherboard_temperature;
  std::vector<FanSpeed> fan_speeds;
};

struct NetworkInterfaceStats {
  std::string interface_name;
  std::uint64_t bytes_sent = 0;
  std::uint64_t bytes_received = 0;
  std::uint64_t packets_sent = 0;
  std::uint64_t packets_received = 0;
  std::uint64_t errors_in = 0;
  std::uint64_t errors_out = 0;
};

struct SystemLoad {
  float cpu_usage_percent = 0;
  float memory_usage_percent = 0;
  float disk_io_percent = 0;
};

struct AdvancedSystemInfo {
  SensorReadings sensors;
  std::vector<NetworkInterfaceStats> network_interfaces;
  SystemLoad system_load;
};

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

// The report of this moment. Refreshes the shared MonitorSystem at most every two seconds.
SystemInfo system_info_report();

// Bytes in units of 2^30.
double gigabytes(std::uint64_t bytes);
// (total − available) ÷ total × 100; not a number for a zero-size disk.
double drive_used_percent(double total_gb, double available_gb);
// "critical" above 95 % used, "warning" above 85 %, else "healthy" (also for a zero-size disk).
std::string drive_health_status(double total_gb, double available_gb);
DriveInfo drive_info(const platform::DiskSample& disk);
// The first sensor whose label names a CPU, and the first other one that names the board.
SensorReadings pick_temperatures(const std::vector<platform::SensorSample>& sensors);
// The reader's name, a blank and its version; the name alone without a version; "Unknown".
std::string os_version_text(const platform::OsSample& os);

}  // namespace hx::core

template <>
struct hx::ipc::RecordSchema<hx::core::SmartHealth> {
  using R = hx::core::SmartHealth;
  static constexpr std::string_view name = "SmartHealth";
  static constexpr auto fields() {
    return std::tuple{field("overall_health", &R::overall_health),
                      field("temperature", &R::temperature),
                      field("power_on_hours", &R::power_on_hours),
                      field("reallocated_sectors", &R::reallocated_sectors),
                      field("pending_sectors", &R::pending_sectors),
                      field("uncorrectable_errors", &R::uncorrectable_errors)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::core::DriveInfo> {
  using R = hx::core::DriveInfo;
  static constexpr std::string_view name = "DriveInfo";
  static constexpr auto fields() {
    return std::tuple{field("name", &R::name),
                      field("mount_point", &R::mount_point),
                      field("total_space_gb", &R::total_space_gb),
                      field("available_space_gb", &R::available_space_gb),
                      field("used_space_gb", &R::used_space_gb),
                      field("health_status", &R::health_status),
                      field("file_system", &R::file_system),
                      field("smart_health", &R::smart_health)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::core::FanSpeed> {
  using R = hx::core::FanSpeed;
  static constexpr std::string_view name = "FanSpeed";
  static constexpr auto fields() {
    return std::tuple{field("name", &R::name), field("speed_rpm", &R::speed_rpm)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::core::SensorReadings> {
  using R = hx::core::SensorReadings;
  static constexpr std::string_view name = "SensorReadings";
  static constexpr auto fields() {
    return std::tuple{field("cpu_temperature", &R::cpu_temperature),
                      field("gpu_temperature", &R::gpu_temperature),
                      field("motherboard_temperature", &R::motherboard_temperature),
                      field("fan_speeds", &R::fan_speeds)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::core::NetworkInterfaceStats> {
  using R = hx::core::NetworkInterfaceStats;
  static constexpr std::string_view name = "NetworkInterfaceStats";
  static constexpr auto fields() {
    return std::tuple{field("interface_name", &R::interface_name),
                      field("bytes_sent", &R::bytes_sent),
                      field("bytes_received", &R::bytes_received),
                      field("packets_sent", &R::packets_sent),
                      field("packets_received", &R::packets_received),
                      field("errors_in", &R::errors_in),
                      field("errors_out", &R::errors_out)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::core::SystemLoad> {
  using R = hx::core::SystemLoad;
  static constexpr std::string_view name = "SystemLoad";
  static constexpr auto fields() {
    return std::tuple{field("cpu_usage_percent", &R::cpu_usage_percent),
                      field("memory_usage_percent", &R::memory_usage_percent),
                      field("disk_io_percent", &R::disk_io_percent)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::core::AdvancedSystemInfo> {
  using R = hx::core::AdvancedSystemInfo;
  static constexpr std::string_view name = "AdvancedSystemInfo";
  static constexpr auto fields() {
    return std::tuple{field("sensors", &R::sensors),
                      field("network_interfaces", &R::network_interfaces),
                      field("system_load", &R::system_load)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::core::SystemInfo> {
  using R = hx::core::SystemInfo;
  static constexpr std::string_view name = "SystemInfo";
  static constexpr auto fields() {
    return std::tuple{field("os_name", &R::os_name),
                      field("os_version", &R::os_version),
                      field("hostname", &R::hostname),
                      field("cpu_cores", &R::cpu_cores),
                      field("total_memory_gb", &R::total_memory_gb),
                      field("available_memory_gb", &R::available_memory_gb),
                      field("used_memory_gb", &R::used_memory_gb),
                      field("drives", &R::drives),
                      field("advanced", &R::advanced)};
  }
};
