/*
 * Turns the reader's cumulative counters into percentages by keeping the previous sample and
 * dividing growth by growth. The CPU and process refreshes keep separate baselines, so running one
 * does not shorten the other's window. The process refresh shares its window out by the processor
 * count that the CPU refresh stored, which is why refresh_all() runs the CPU refresh first.
 */
#include "platform/system_handle.h"

#include <algorithm>

namespace hx::platform {
namespace {

// Busy share of the time between two samples; none when no time passed between them.
[[nodiscard]] std::optional<double> busy_share(const CpuTimes& before, const CpuTimes& now) {
  // Also none when busy time fell, since the unsigned subtraction would wrap.
  if (now.total <= before.total || now.busy < before.busy) return std::nullopt;
  return static_cast<double>(now.busy - before.busy) /
         static_cast<double>(now.total - before.total);
}

}  // namespace

SystemHandle::SystemHandle() {
  refresh_all();
}

void SystemHandle::refresh_cpu() {
  const CpuSample sample = system_info_reader().cpu();
  if (auto share = busy_share(last_cpu_, sample.all))
    cpu_usage_ = static_cast<float>(std::clamp(*share, 0.0, 1.0) * 100.0);
  last_cpu_ = sample.all;
  cpu_count_ = sample.per_cpu.size();
}

void SystemHandle::refresh_memory() {
  memory_ = system_info_reader().memory();
}

void SystemHandle::refresh_processes() {
  auto& reader = system_info_reader();
  const CpuTimes window = reader.cpu().all;
  auto samples = reader.processes();
  // One processor's worth of ticks in this window: the total over every processor, shared out.
  const double one_cpu = cpu_count_ > 0 && window.total > last_process_window_.total
                             ? static_cast<double>(window.total - last_process_window_.total) /
                                   static_cast<double>(cpu_count_)
                             : 0.0;
  std::map<std::uint32_t, std::uint64_t> ticks;
  processes_.clear();
  for (auto& sample : samples) {
    float usage = 0;
    auto before = last_process_ticks_.find(sample.pid);
    // Not clamped, as a process can keep several processors busy: 800 ticks over 8 processors make
    // one_cpu 100, so 150 ticks give 150 percent. New pids show 0.
    if (one_cpu > 0 && before != last_process_ticks_.end() && sample.cpu_ticks >= before->second)
      usage = static_cast<float>(static_cast<double>(sample.cpu_ticks - before->second) / one_cpu *
                                 100.0);
    ticks[sample.pid] = sample.cpu_ticks;
    processes_.push_back({sample.pid, sample.parent_pid, std::move(sample.name),
                          std::move(sample.exe_path), usage, sample.memory_bytes});
  }
  // Replaced as a whole, so pids that have ended drop out.
  last_process_ticks_ = std::move(ticks);
  last_process_window_ = window;
}

void SystemHandle::refresh_all() {
  refresh_cpu();
  refresh_memory();
  refresh_processes();
}

}  // namespace hx::platform
