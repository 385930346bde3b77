#pragma once
// Reading another process's memory, region by region, in the terms of the Windows memory API:
// open the process, query one region after another (base, size, state, protection, type), read
// bytes, close. Nothing here ever writes to the process.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace hx::platform {

// Region states.
inline constexpr std::uint32_t kMemCommit = 0x1000;
inline constexpr std::uint32_t kMemReserve = 0x2000;
inline constexpr std::uint32_t kMemFree = 0x10000;

// Region types.
inline constexpr std::uint32_t kMemPrivate = 0x20000;
inline constexpr std::uint32_t kMemMapped = 0x40000;
inline constexpr std::uint32_t kMemImage = 0x1000000;

// Page protections.
inline constexpr std::uint32_t kPageNoAccess = 0x01;
inline constexpr std::uint32_t kPageReadOnly = 0x02;
inline constexpr std::uint32_t kPageReadWrite = 0x04;
inline constexpr std::uint32_t kPageWriteCopy = 0x08;
inline constexpr std::uint32_t kPageExecute = 0x10;
inline constexpr std::uint32_t kPageExecuteRead = 0x20;
inline constexpr std::uint32_t kPageExecuteReadWrite = 0x40;
inline constexpr std::uint32_t kPageExecuteWriteCopy = 0x80;
inline constexpr std::uint32_t kPageGuard = 0x100;

struct MemoryRegionInfo {
  std::uint64_t base_address = 0;
  std::uint64_t size = 0;
  std::uint32_t state = 0;       // kMemCommit, kMemReserve or kMemFree
  std::uint32_t protection = 0;  // kPage* bits; 0 for free regions
  std::uint32_t type = 0;        // kMemPrivate, kMemMapped or kMemImage; 0 for free regions
};

// One opened process; closed when destroyed (a failing close is nobody's concern).
class ProcessMemory {
 public:
  virtual ~ProcessMemory() = default;
  // The region that holds `address`, or the free stretch from it to the next region; none past
  // the last region or when the process can no longer be queried.
  [[nodiscard]] virtual std::optional<MemoryRegionInfo> query(std::uint64_t address) = 0;
  // Reads up to `buffer.size()` bytes from `address`: how many were read (a short read counts as
  // what it read), none when the read failed.
  [[nodiscard]] virtual std::optional<std::size_t> read(std::uint64_t address,
                                                        std::span<std::byte> buffer) = 0;
};

class ProcessMemoryAccess {
 public:
  virtual ~ProcessMemoryAccess() = default;
  // The process opened for querying and reading; none when it cannot be (gone, access denied).
  [[nodiscard]] virtual std::unique_ptr<ProcessMemory> open(std::uint32_t pid) = 0;
};

// The process-wide access: the machine's own unless a test installed another.
ProcessMemoryAccess& process_memory_access();
// Installs `replacement`; nullptr restores the machine's access.
void set_process_memory_access(std::shared_ptr<ProcessMemoryAccess> replacement);

}  // namespace hx::platform
