#pragma once
// The Linux sources of the system-information reader. Each parser takes the text of its /proc or
// /etc file, so fixtures can stand in for the machine; the readers take the folder they walk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.h"

namespace hx::platform::linux_sources {

// /proc/stat: the "cpu" line and one "cpuN" line per logical processor.
CpuSample parse_proc_stat(std::string_view text);
// /proc/meminfo.
MemorySample parse_meminfo(std::string_view text);

// One /proc/PID/stat line.
struct ProcessStat {
  std::uint32_t pid = 0;
  std::string comm;
  char state = '?';              // "R", "S", "T" (stopped), ...
  std::uint32_t parent_pid = 0;  // 0: none
  std::uint64_t cpu_ticks = 0;   // user and system time
  std::uint64_t resident_pages = 0;
  bool kernel_thread = false;  // one of the kernel's own threads, not a program
};
[[nodiscard]] std::optional<ProcessStat> parse_process_stat(std::string_view text);
// The "Uid:" line of /proc/PID/status: the accounts a process runs as.
struct ProcessUsers {
  std::uint32_t real = 0;
  std::uint32_t effective = 0;
};
[[nodiscard]] std::optional<ProcessUsers> parse_status_users(std::string_view text);
// Every process under `proc_root` (normally /proc) that could be read; the kernel's own threads
// are left out.
std::vector<ProcessSample> read_processes(const std::filesystem::path& proc_root);

// One line of /proc/self/mountinfo, octal escapes decoded.
struct MountEntry {
  std::string device;  // "major:minor": one per file system, shared by all its mounts
  std::string root;    // the folder of the file system mounted here; "/" for the whole of it
  std::string source;
  std::string mount_point;
  std::string file_system;
};
std::vector<MountEntry> parse_mountinfo(std::string_view text);
// Mounts that hold files on a volume, one per file system: pseudo and memory file systems left
// out, and of the mounts of one device (bind mounts, subvolumes) the first that mounts its whole
// root, else the first; each mount point once.
std::vector<MountEntry> volume_mounts(std::vector<MountEntry> mounts);
// The mounted volumes with their sizes; labels from `by_label` (normally /dev/disk/by-label).
std::vector<DiskSample> read_disks(std::string_view mountinfo_text,
                                   const std::filesystem::path& by_label);

// Temperature sensors under `hwmon_root` (normally /sys/class/hwmon), chips in number order. A
// sensor's label is the chip's name, a blank and the sensor's own label ("coretemp Core 0"), or
// "temp" and its number when it has none ("acpitz temp1").
std::vector<SensorSample> read_hwmon_sensors(const std::filesystem::path& hwmon_root);
// A tempN_input text: whole millidegrees, surrounding whitespace allowed; none for anything else.
[[nodiscard]] std::optional<float> parse_millidegrees(std::string_view text);

// /proc/net/dev.
std::vector<InterfaceSample> parse_net_dev(std::string_view text);

// os-release(5): NAME and VERSION_ID.
OsSample parse_os_release(std::string_view text);

// The GPU temperature through NVML loaded from `library`; none on any failure, silently.
[[nodiscard]] std::optional<unsigned> nvml_gpu_temperature(const char* library);

// The whole text of a file; none when it cannot be read.
[[nodiscard]] std::optional<std::string> read_text_file(const std::filesystem::path& file);

}  // namespace hx::platform::linux_sources
