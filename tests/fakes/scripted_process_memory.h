#pragma once
// Process memory as the test scripts it: each process a list of regions in address order, each
// with the bytes a read answers (none: the read fails). Counts what was asked of it.
//
//   hx::test::ScopedProcessMemory memory;
//   memory->set_regions(42, {committed(0x10000, 0x1000, kPageReadWrite, kMemPrivate, bytes)});

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/process_memory.h"

namespace hx::test {

struct ScriptedRegion {
  platform::MemoryRegionInfo info;
  std::optional<std::vector<std::byte>> bytes;  // none: reading fails
};

inline ScriptedRegion committed(std::uint64_t base, std::uint64_t size, std::uint32_t protection,
                                std::uint32_t type,
                                std::optional<std::vector<std::byte>> bytes = std::nullopt) {
  return {{base, size, platform::kMemCommit, protection, type}, std::move(bytes)};
}

class ScriptedProcessMemoryAccess : public platform::ProcessMemoryAccess {
 public:
  void set_regions(std::uint32_t pid, std::vector<ScriptedRegion> regions) {
    std::lock_guard lock(mutex_);
    processes_[pid] = std::make_shared<std::vector<ScriptedRegion>>(std::move(regions));
  }
  // Runs when `pid` is opened, before the open answers.
  void on_open(std::function<void(std::uint32_t pid)> hook) {
    std::lock_guard lock(mutex_);
    on_open_ = std::move(hook);
  }
  std::vector<std::uint32_t> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  // The size of every read asked for, in order.
  std::vector<std::size_t> reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }

  std::unique_ptr<platform::ProcessMemory> open(std::uint32_t pid) override {
    std::function<void(std::uint32_t)> hook;
    {
      std::lock_guard lock(mutex_);
      opened_.push_back(pid);
      hook = on_open_;
    }
    if (hook) hook(pid);
    std::lock_guard lock(mutex_);
    auto found = processes_.find(pid);
    if (found == processes_.end()) return nullptr;
    return std::make_unique<Opened>(found->second, *this);
  }

 private:
  class Opened : public platform::ProcessMemory {
   public:
    Opened(std::shared_ptr<std::vector<ScriptedRegion>> regions, ScriptedProcessMemoryAccess& owner)
        : regions_(std::move(regions)), owner_(owner) {}
    std::optional<platform::MemoryRegionInfo> query(std::uint64_t address) override {
      const auto* region = find(address);
      return region ? std::optional(region->info) : std::nullopt;
    }
    std::optional<std::size_t> read(std::uint64_t address, std::span<std::byte> buffer) override {
      {
        std::lock_guard lock(owner_.mutex_);
        owner_.reads_.push_back(buffer.size());
      }
      const auto* region = find(address);
      if (!region || !region->bytes) return std::nullopt;
      const auto count = std::min(buffer.size(), region->bytes->size());
      if (count > 0) std::memcpy(buffer.data(), region->bytes->data(), count);
      return count;
    }

   private:
    // The first region that ends after `address`, as the Windows query answers.
    const ScriptedRegion* find(std::uint64_t address) const {
      for (const auto& region : *regions_) {
        const auto end = region.info.base_address + region.info.size;
        if (end > address || end == 0) return &region;
      }
      return nullptr;
    }
    std::shared_ptr<std::vector<ScriptedRegion>> regions_;
    ScriptedProcessMemoryAccess& owner_;
  };

  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<std::vector<ScriptedRegion>>> processes_;
  std::function<void(std::uint32_t)> on_open_;
  std::vector<std::uint32_t> opened_;
  std::vector<std::size_t> reads_;
};

// Installs a ScriptedProcessMemoryAccess as the process-wide access for a scope.
class ScopedProcessMemory {
 public:
  ScopedProcessMemory() : fake_(std::make_shared<ScriptedProcessMemoryAccess>()) {
    platform::set_process_memory_access(fake_);
  }
  ~ScopedProcessMemory() { platform::set_process_memory_access(nullptr); }
  ScopedProcessMemory(const ScopedProcessMemory&) = delete;
  ScopedProcessMemory& operator=(const ScopedProcessMemory&) = delete;
  ScriptedProcessMemoryAccess* operator->() const { return fake_.get(); }

 private:
  std::shared_ptr<ScriptedProcessMemoryAccess> fake_;
};

}  // namespace hx::test
