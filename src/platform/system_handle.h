#pragma once
// A system-information handle: the last samples of the reader, with the CPU usage of the machine
// and of each process measured between two refreshes. Not thread-safe; its owner locks it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_info.h"

namespace hx::platform {

struct ProcessInfo {
  std::uint32_t pid = 0;
  std::optional<std::uint32_t> parent_pid;
  std::string name;
  std::optional<std::string> exe_path;
  float cpu_usage = 0;  // percent of one logical processor since the previous process refresh
  std::uint64_t memory_bytes = 0;
};

class SystemHandle {
 public:
  // Takes the first samples of everything (a full refresh).
  SystemHandle();

  // Starts a new CPU measurement window; the usage covers the time since the previous refresh
  // (since boot at the first).
  void refresh_cpu();
  void refresh_memory();
  void refresh_processes();
  void refresh_all();

  // Percent of all logical processors together.
  float global_cpu_usage() const { return cpu_usage_; }
  std::size_t cpu_count() const { return cpu_count_; }
  const MemorySample& memory() const { return memory_; }
  const std::vector<ProcessInfo>& processes() const { return processes_; }

 private:
  CpuTimes last_cpu_;
  float cpu_usage_ = 0;
  std::size_t cpu_count_ = 0;
  MemorySample memory_;
  std::vector<ProcessInfo> processes_;
  std::map<std::uint32_t, std::uint64_t> last_process_ticks_;
  CpuTimes last_process_window_;
};

}  // namespace hx::platform
