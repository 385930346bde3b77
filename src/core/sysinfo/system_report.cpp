/*
 * Builds the SystemInfo record from two sources: load figures from the shared MonitorSystem and
 * the rest from the platform's reader. system_info_report takes the figures once and uses that
 * copy for core count, memory and load, so these parts agree with each other. The helpers turn
 * platform samples into parts of the record. A missing host or system name becomes "Unknown" and a
 * missing temperature stays empty, so neither stops the report.
 */
#include "core/sysinfo/system_report.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/sysinfo/shared_system_handle.h"
#include "platform/ascii_text.h"

namespace hx::core {
namespace {

constexpr double kBytesPerGb = 1024.0 * 1024.0 * 1024.0;
// Searched for anywhere inside a lower-cased label, so the words must be lower case; "Core 0"
// matches through "core".
constexpr std::array<std::string_view, 4> kCpuWords = {"cpu", "core", "package", "tctl"};
constexpr std::array<std::string_view, 3> kBoardWords = {"motherboard", "system", "board"};

template <std::size_t N>
bool names_any(const std::string& label, const std::array<std::string_view, N>& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return label.find(word) != std::string::npos; });
}

// Integer difference first; the share and percentage in 32-bit floats.
float memory_usage_percent(std::uint64_t total, std::uint64_t available) {
  // The values are unsigned: 9 available of 8 total counts as 0 used, where a plain subtraction
  // would wrap to a huge number.
  const std::uint64_t used = total > available ? total - available : 0;
  return static_cast<float>(used) / static_cast<float>(total) * 100.0f;
}

SystemLoad load_of(const LoadFigures& figures) {
  // The last value, disk_io_percent, is a constant zero, as LoadFigures carries no disk activity.
  return {figures.cpu_usage,
          memory_usage_percent(figures.total_memory_bytes, figures.available_memory_bytes), 0.0f};
}

std::vector<DriveInfo> drives_of(const std::vector<platform::DiskSample>& disks) {
  std::vector<DriveInfo> drives;
  drives.reserve(disks.size());
  for (const auto& disk : disks) drives.push_back(drive_info(disk));
  return drives;
}

std::vector<NetworkInterfaceStats> interfaces_of(
    const std::vector<platform::InterfaceSample>& interfaces) {
  std::vector<NetworkInterfaceStats> stats;
  stats.reserve(interfaces.size());
  for (const auto& i : interfaces) {
    // Filled by position in the field order of NetworkInterfaceStats. The counters share one type,
    // so swapping two would still compile.
    stats.push_back({i.name, i.bytes_sent, i.bytes_received, i.packets_sent, i.packets_received,
                     i.errors_in, i.errors_out});
  }
  return stats;
}

}  // namespace

// For example, 1610612736 bytes give 1.5.
double gigabytes(std::uint64_t bytes) {
  return static_cast<double>(bytes) / kBytesPerGb;
}

double drive_used_percent(double total_gb, double available_gb) {
  return (total_gb - available_gb) / total_gb * 100.0;
}

DriveHealth drive_health_status(double total_gb, double available_gb) {
  // A zero-size disk gives NaN, which is above neither threshold.
  const double used_percent = drive_used_percent(total_gb, available_gb);
  // The higher limit is tested first and both are strict: of 100 GB, 4 free is 96 % used and
  // Critical, while 5 free is exactly 95 % and only Warning.
  if (used_percent > 95.0) return DriveHealth::Critical;
  if (used_percent > 85.0) return DriveHealth::Warning;
  return DriveHealth::Healthy;
}

DriveInfo drive_info(const platform::DiskSample& disk) {
  const double total = gigabytes(disk.total_bytes);
  const double available = gigabytes(disk.available_bytes);
  // The order is that of DriveInfo's fields, with used space derived from the two sizes already
  // converted.
  return {disk.name,        disk.mount_point,  total,
          available,        total - available, drive_health_status(total, available),
          disk.file_system, std::nullopt};
}

SensorReadings pick_temperatures(const std::vector<platform::SensorSample>& sensors) {
  SensorReadings readings;
  for (const auto& sensor : sensors) {
    const std::string label = platform::ascii_lower(sensor.label);
    // The first match is kept. A label with words from both lists, such as "System Core", goes to
    // the CPU while that is empty; a second such label finds it taken and falls through to the
    // board test.
    if (!readings.cpu_temperature && names_any(label, kCpuWords)) {
      readings.cpu_temperature = sensor.celsius;
      // Keeps one sensor from filling both fields.
      continue;
    }
    if (!readings.motherboard_temperature && names_any(label, kBoardWords))
      readings.motherboard_temperature = sensor.celsius;
  }
  return readings;
}

std::string os_version_text(const platform::OsSample& os) {
  if (!os.name) return "Unknown";
  return os.version ? *os.name + " " + *os.version : *os.name;
}

SystemInfo system_info_report() {
  const LoadFigures figures = MonitorSystem::instance().report_figures();
  auto& reader = platform::system_info_reader();
  SystemInfo info;
  info.os_name = std::string(platform::kOsFamily);
  info.os_version = os_version_text(reader.os());
  info.hostname = reader.host_name().value_or("Unknown");
  info.cpu_cores = figures.cpu_count;
  info.total_memory_gb = gigabytes(figures.total_memory_bytes);
  info.available_memory_gb = gigabytes(figures.available_memory_bytes);
  info.used_memory_gb = info.total_memory_gb - info.available_memory_gb;
  info.drives = drives_of(reader.disks());
  info.advanced.sensors = pick_temperatures(reader.sensors());
  // pick_temperatures leaves the GPU field empty, so it is filled here from a separate reading,
  // narrowed to float.
  if (auto gpu = reader.gpu_temperature())
    info.advanced.sensors.gpu_temperature = static_cast<float>(*gpu);
  info.advanced.network_interfaces = interfaces_of(reader.interfaces());
  info.advanced.system_load = load_of(figures);
  return info;
}

}  // namespace hx::core
