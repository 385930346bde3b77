#include "core/monitor/realtime_monitor.h"

#include <chrono>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/storage/activity_log.h"
#include "core/sysinfo/shared_system_handle.h"
#include "core/sysinfo/system_report.h"
#include "ipc/encode.h"
#include "ipc/event_bus.h"
#include "ipc/periodic_task.h"
#include "platform/clock.h"
#include "platform/system_info.h"
#include "platform/time_text.h"

namespace hx::core {
namespace {

constexpr auto kPeriod = std::chrono::seconds(30);
constexpr float kCpuAlarm = 90.0f, kCpuCalm = 80.0f;
constexpr double kMemoryAlarm = 90.0;
constexpr float kMemoryCalm = 85.0f;
constexpr double kDriveAlarm = 95.0;
constexpr unsigned kGpuAlarm = 80;

struct MonitoringState {
  std::shared_mutex mutex;
  std::uint64_t event_count = 0;
  float last_cpu_usage = 0;
  float last_memory_usage = 0;
  // Mount points above the drive threshold, and the GPU above its own, at the last check.
  std::set<std::string> full_drives;
  bool gpu_hot = false;
};

MonitoringState& state() {
  static auto* monitoring = new MonitoringState();
  return *monitoring;
}

void print_line(std::ostream& stream, const std::string& line) {
  stream << line + "\n" << std::flush;
}

// Checks every 30 seconds from the first, which comes at once.
ipc::PeriodicTask& monitor_task() {
  static auto* task = new ipc::PeriodicTask(
      {.run =
           [] {
             monitor_tick();
             return true;
           },
       .interval = [] { return std::chrono::milliseconds(kPeriod); },
       .report =
           [](std::string_view what) {
             print_line(std::cerr, "Error in monitoring loop: " + std::string(what));
           },
       .cadence = ipc::PeriodicTask::Cadence::kFixedRate});
  return *task;
}

// In 64-bit floats, where the report works in 32-bit ones.
double memory_usage_percent(std::uint64_t total, std::uint64_t available) {
  const std::uint64_t used = total > available ? total - available : 0;
  return static_cast<double>(used) / static_cast<double>(total) * 100.0;
}

double used_percent(const platform::DiskSample& disk) {
  return drive_used_percent(gigabytes(disk.total_bytes), gigabytes(disk.available_bytes));
}

using Raise = std::function<void(SecurityEvent)>;

void check_cpu(MonitoringState& s, float cpu_usage, const Raise& raise) {
  if (cpu_usage > kCpuAlarm && s.last_cpu_usage < kCpuCalm) raise(high_cpu_event(cpu_usage));
  s.last_cpu_usage = cpu_usage;
}

void check_memory(MonitoringState& s, double memory_usage, const Raise& raise) {
  if (memory_usage > kMemoryAlarm && s.last_memory_usage < kMemoryCalm)
    raise(high_memory_event(memory_usage));
  s.last_memory_usage = static_cast<float>(memory_usage);
}

// A full drive is reported when it fills up, not at every check while it stays full.
void check_drives(MonitoringState& s, const std::vector<platform::DiskSample>& disks,
                  const Raise& raise) {
  std::set<std::string> full;
  for (const auto& disk : disks) {
    const double used = used_percent(disk);
    if (!(used > kDriveAlarm)) continue;
    if (!s.full_drives.contains(disk.mount_point)) raise(drive_space_event(disk.name, used));
    full.insert(disk.mount_point);
  }
  s.full_drives = std::move(full);
}

// Without a reading the check is skipped and the GPU keeps the state it had.
void check_gpu(MonitoringState& s, std::optional<unsigned> celsius, const Raise& raise) {
  if (!celsius) return;
  const bool hot = *celsius > kGpuAlarm;
  if (hot && !s.gpu_hot) raise(gpu_temperature_event(*celsius));
  s.gpu_hot = hot;
}

}  // namespace

std::vector<SecurityEvent> check_system() {
  const LoadFigures load = MonitorSystem::instance().monitor_figures();
  const double memory_usage =
      memory_usage_percent(load.total_memory_bytes, load.available_memory_bytes);
  // Disks and the GPU can be slow to answer (a hung network mount, NVML starting up): read them
  // before taking the lock that the status and start/stop commands wait on.
  auto& reader = platform::system_info_reader();
  const auto disks = reader.disks();
  const auto gpu = reader.gpu_temperature();
  std::vector<SecurityEvent> events;
  auto& s = state();
  std::unique_lock lock(s.mutex);
  const Raise raise = [&](SecurityEvent event) {
    events.push_back(std::move(event));
    ++s.event_count;
  };
  check_cpu(s, load.cpu_usage, raise);
  check_memory(s, memory_usage, raise);
  check_drives(s, disks, raise);
  check_gpu(s, gpu, raise);
  return events;
}

void deliver_security_events(const std::vector<SecurityEvent>& events, std::ostream& out,
                             std::ostream& errors) {
  for (const auto& event : events) {
    ipc::event_bus().emit("security-event", ipc::encode(event));
    print_line(out, "[SECURITY EVENT] " + event.title + ": " + event.description);
    const ActivityLog entry{event.id,
                            std::string(*ipc::variant_name(event.event_type)),
                            event.title,
                            event.description,
                            event.severity,
                            "monitoring",
                            platform::clock().now()};
    if (auto stored = insert_activity(entry); !stored)
      print_line(errors, "Failed to persist security event: " + stored.error());
  }
}

void monitor_tick(std::ostream& out, std::ostream& errors) {
  deliver_security_events(check_system(), out, errors);
}

bool start_real_time_monitoring(std::ostream& out) {
  if (!monitor_task().start()) return false;
  print_line(out, "Real-time monitoring started");
  return true;
}

bool stop_real_time_monitoring(std::ostream& out) {
  monitor_task().stop();
  print_line(out, "Real-time monitoring stopped");
  return true;
}

MonitoringStatus monitoring_status() {
  const bool active = monitor_task().started();
  auto& s = state();
  std::shared_lock lock(s.mutex);
  return {active, platform::to_plain_utc(platform::clock().now()), s.event_count, s.event_count};
}

std::size_t monitor_tasks_alive() {
  return monitor_task().alive() ? 1 : 0;
}

// Back to a new process's monitoring state, only while no task runs. Tests only: declared in
// tests/support/process_resets.h.
void reset_monitoring() {
  monitor_task().stop();
  auto& s = state();
  std::unique_lock lock(s.mutex);
  s.event_count = 0;
  s.last_cpu_usage = 0;
  s.last_memory_usage = 0;
  s.full_drives.clear();
  s.gpu_hot = false;
}

}  // namespace hx::core
