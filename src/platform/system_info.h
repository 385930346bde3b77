#pragma once
// What the machine reports about itself: host, operating system, CPUs, memory, processes, disks,
// temperature sensors, network interfaces and the GPU temperature. Each read is a fresh snapshot;
// figures that need two samples (CPU usage) are worked out by SystemHandle (system_handle.h).
// Uptime is the clock's (clock.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hx::platform {

struct OsSample {
  std::optional<std::string> name;     // "Debian GNU/Linux", "Windows"
  std::optional<std::string> version;  // "12", "11 (22631)"
};

// Cumulative CPU time since boot, in the system's clock ticks.
struct CpuTimes {
  std::uint64_t busy = 0;
  std::uint64_t total = 0;  // busy and idle
};

struct CpuSample {
  CpuTimes all;
  std::vector<CpuTimes> per_cpu;  // one per logical processor
};

struct MemorySample {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
  std::uint64_t swap_total_bytes = 0;
  std::uint64_t swap_free_bytes = 0;
};

struct ProcessSample {
  std::uint32_t pid = 0;
  std::optional<std::uint32_t> parent_pid;
  std::string name;
  std::optional<std::string> exe_path;   // none when the system does not tell (access denied)
  std::uint64_t cpu_ticks = 0;           // cumulative, in the same ticks as CpuTimes
  std::uint64_t memory_bytes = 0;        // resident
  bool stopped = false;                  // stopped by a signal or a debugger, so not answering
  std::optional<std::uint32_t> user_id;  // the owner; none when the system does not tell
};

struct DiskSample {
  std::string name;  // the volume label, empty when the volume has none
  std::string mount_point;
  std::string file_system;
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};

struct SensorSample {
  std::string label;
  float celsius = 0;
};

struct InterfaceSample {
  std::string name;
  std::uint64_t bytes_received = 0;
  std::uint64_t packets_received = 0;
  std::uint64_t errors_in = 0;
  std::uint64_t bytes_sent = 0;
  std::uint64_t packets_sent = 0;
  std::uint64_t errors_out = 0;
};

// The operating system family the program was built for: "windows" or "linux".
#ifdef _WIN32
inline constexpr std::string_view kOsFamily = "windows";
#else
inline constexpr std::string_view kOsFamily = "linux";
#endif

class SystemInfoReader {
 public:
  virtual ~SystemInfoReader() = default;

  // None when the system cannot tell.
  [[nodiscard]] virtual std::optional<std::string> host_name() = 0;
  virtual OsSample os() = 0;
  virtual CpuSample cpu() = 0;
  virtual MemorySample memory() = 0;
  virtual std::vector<ProcessSample> processes() = 0;
  // Mounted volumes, pseudo file systems left out.
  virtual std::vector<DiskSample> disks() = 0;
  virtual std::vector<SensorSample> sensors() = 0;
  virtual std::vector<InterfaceSample> interfaces() = 0;
  // GPU 0's core temperature in whole degrees Celsius; none without a readable NVIDIA GPU. Never
  // prints anything.
  [[nodiscard]] virtual std::optional<unsigned> gpu_temperature() = 0;
};

// The process-wide reader: the machine's own unless a test installed another.
SystemInfoReader& system_info_reader();
// Installs `replacement`; nullptr restores the machine's reader.
void set_system_info_reader(std::shared_ptr<SystemInfoReader> replacement);

}  // namespace hx::platform
