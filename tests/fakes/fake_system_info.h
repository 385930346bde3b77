/*
 * Setters replace the stored samples and the overridden readers hand out copies, with one mutex
 * guarding both sides. CPU readings differ: each cpu() call moves running totals on, so usage
 * shows in the difference between two samples. The read counters are atomics outside the mutex.
 * The scope class owns a fake and passes it to the process-wide setter, and tests reach the same
 * object through its operators.
 */
#pragma once
// A system-information reader that reports what the test sets, and counts what it was asked.
//
//   hx::test::ScopedSystemInfo machine;
//   machine->set_cpu_usage(95);

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_info.h"

namespace hx::test {

class FakeSystemInfoReader : public platform::SystemInfoReader {
 public:
  static constexpr std::uint64_t kTicksPerSample = 1000;

  FakeSystemInfoReader() { cpu_.per_cpu.resize(4); }

  // Each later CPU sample is kTicksPerSample ticks on, `percent` of them busy, on every processor
  // and on all of them together.
  void set_cpu_usage(double percent) {
    std::lock_guard lock(mutex_);
    // Adding 0.5 makes the truncating cast round to the nearest tick: 66.67 percent gives 667.2
    // and so 667. The percentage should lie between 0 and 100, since a larger one makes busy ticks
    // grow faster than the total.
    busy_per_sample_ = static_cast<std::uint64_t>(percent * kTicksPerSample / 100.0 + 0.5);
  }
  void set_cpu_count(std::size_t count) {
    std::lock_guard lock(mutex_);
    // Processors that remain keep their totals, while added ones start with fresh counters.
    cpu_.per_cpu.resize(count);
  }
  void set_memory(std::uint64_t total_bytes, std::uint64_t available_bytes) {
    std::lock_guard lock(mutex_);
    memory_.total_bytes = total_bytes;
    memory_.available_bytes = available_bytes;
  }
  void set_host_name(std::optional<std::string> name) {
    with([&] { host_ = std::move(name); });
  }
  void set_os(platform::OsSample os) {
    with([&] { os_ = std::move(os); });
  }
  void set_processes(std::vector<platform::ProcessSample> p) {
    with([&] { processes_ = p; });
  }
  void set_disks(std::vector<platform::DiskSample> disks) {
    with([&] { disks_ = disks; });
  }
  void set_sensors(std::vector<platform::SensorSample> s) {
    with([&] { sensors_ = s; });
  }
  void set_interfaces(std::vector<platform::InterfaceSample> i) {
    with([&] { interfaces_ = i; });
  }
  void set_gpu_temperature(std::optional<unsigned> c) {
    with([&] { gpu_ = c; });
  }

  std::size_t cpu_reads() const { return cpu_reads_; }
  std::size_t memory_reads() const { return memory_reads_; }
  std::size_t process_reads() const { return process_reads_; }

  std::optional<std::string> host_name() override { return copy(host_); }
  platform::OsSample os() override { return copy(os_); }
  platform::CpuSample cpu() override {
    std::lock_guard lock(mutex_);
    ++cpu_reads_;
    // At 95 percent a read adds 950 busy ticks to 1000 in total. After a change to 20 percent the
    // next read adds 200 to 1000, so the difference between those two samples shows 20 percent,
    // not an average.
    cpu_.all.busy += busy_per_sample_;
    cpu_.all.total += kTicksPerSample;
    for (auto& one : cpu_.per_cpu) {
      one.busy += busy_per_sample_;
      one.total += kTicksPerSample;
    }
    return cpu_;
  }
  platform::MemorySample memory() override {
    ++memory_reads_;
    return copy(memory_);
  }
  std::vector<platform::ProcessSample> processes() override {
    ++process_reads_;
    return copy(processes_);
  }
  std::vector<platform::DiskSample> disks() override { return copy(disks_); }
  std::vector<platform::SensorSample> sensors() override { return copy(sensors_); }
  std::vector<platform::InterfaceSample> interfaces() override { return copy(interfaces_); }
  std::optional<unsigned> gpu_temperature() override { return copy(gpu_); }

 private:
  // The change runs with the mutex held, so it must not call another setter or reader of this
  // object.
  template <class F>
  void with(F change) {
    std::lock_guard lock(mutex_);
    change();
  }
  // The value comes in by reference so that it is read only once the lock is held; passing it by
  // value would copy the field before that.
  template <class T>
  T copy(const T& value) const {
    std::lock_guard lock(mutex_);
    return value;
  }

  mutable std::mutex mutex_;
  std::uint64_t busy_per_sample_ = 0;
  platform::CpuSample cpu_;
  // The first two values are 16 GiB and 8 GiB in bytes; the ull suffix keeps the shifts from
  // overflowing an int.
  platform::MemorySample memory_{16ull << 30, 8ull << 30, 0, 0};
  std::optional<std::string> host_ = "test-host";
  platform::OsSample os_;
  std::vector<platform::ProcessSample> processes_;
  std::vector<platform::DiskSample> disks_;
  std::vector<platform::SensorSample> sensors_;
  std::vector<platform::InterfaceSample> interfaces_;
  std::optional<unsigned> gpu_;
  // Atomic because memory() and processes() count before they take the mutex, and the getters read
  // without it.
  std::atomic<std::size_t> cpu_reads_{0}, memory_reads_{0}, process_reads_{0};
};

// Installs a FakeSystemInfoReader as the process-wide reader for a scope.
class ScopedSystemInfo {
 public:
  ScopedSystemInfo() : fake_(std::make_shared<FakeSystemInfoReader>()) {
    platform::set_system_info_reader(fake_);
  }
  // No earlier reader is remembered, so the end of a scope passes null whatever was installed
  // before it.
  ~ScopedSystemInfo() { platform::set_system_info_reader(nullptr); }
  ScopedSystemInfo(const ScopedSystemInfo&) = delete;
  ScopedSystemInfo& operator=(const ScopedSystemInfo&) = delete;

  FakeSystemInfoReader* operator->() const { return fake_.get(); }
  FakeSystemInfoReader& operator*() const { return *fake_; }

 private:
  std::shared_ptr<FakeSystemInfoReader> fake_;
};

}  // namespace hx::test
