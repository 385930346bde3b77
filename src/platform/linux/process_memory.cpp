// Process memory on Linux: the regions from /proc/PID/maps, the bytes through
// process_vm_readv(2), with a pread of /proc/PID/mem where that call is refused.

#include "platform/process_memory.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/linux/descriptor.h"
#include "platform/linux/proc_maps.h"
#include "platform/replaceable.h"

namespace hx::platform {
namespace {

using linux_files::Descriptor;

// Reads until the end is reported, because files under /proc do not tell their length beforehand.
// An error other than an interruption drops what was gathered, so half a listing is not taken for
// a whole one.
[[nodiscard]] std::optional<std::string> read_all(int fd) {
  std::string text;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

// A link that cannot be read gives an empty string, which parse_proc_maps takes as an unknown
// executable.
std::string executable_of(const std::string& process_dir) {
  std::error_code error;
  auto target = std::filesystem::read_symlink(process_dir + "/exe", error);
  return error ? std::string() : target.string();
}

// The regions are a snapshot from the time of opening, while read goes to the live process. A
// region listed here may therefore have gone by the time its bytes are asked for.
class LinuxProcessMemory final : public ProcessMemory {
 public:
  LinuxProcessMemory(pid_t pid, Descriptor mem, std::vector<MemoryRegionInfo> regions)
      : pid_(pid), mem_(std::move(mem)), regions_(std::move(regions)) {}

  std::optional<MemoryRegionInfo> query(std::uint64_t address) override {
    // Finds the first region that ends after the address, which relies on the list being in
    // ascending order. With regions 0x1000-0x3000 and 0x5000-0x6000, address 0x2000 gives the last
    // 0x1000 bytes of the first, 0x3000 gives a free gap of 0x2000 bytes, and 0x6000 gives
    // nothing.
    auto region = std::find_if(regions_.begin(), regions_.end(), [&](const MemoryRegionInfo& r) {
      return r.base_address + r.size > address;
    });
    if (region == regions_.end()) return std::nullopt;
    if (region->base_address > address)
      return MemoryRegionInfo{address, region->base_address - address, kMemFree, 0, 0};
    MemoryRegionInfo rest = *region;
    // The size has to be reduced before the base moves, since the subtraction needs the old base.
    rest.size -= address - rest.base_address;
    rest.base_address = address;
    return rest;
  }

  std::optional<std::size_t> read(std::uint64_t address, std::span<std::byte> buffer) override {
    if (buffer.empty()) return 0;
    const iovec local{buffer.data(), buffer.size()};
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an address in the other process, never ours
    const iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)),
                       buffer.size()};
    const ssize_t got = ::process_vm_readv(pid_, &local, 1, &remote, 1, 0);
    // A count smaller than the buffer is passed on as it is, so callers must go by the count and
    // not assume a full buffer.
    if (got >= 0) return static_cast<std::size_t>(got);
    // Seccomp profiles and some kernels refuse the call; the mem file reads the same pages.
    if (address > static_cast<std::uint64_t>(LLONG_MAX)) return std::nullopt;
    for (;;) {
      // In the mem file a byte's offset is its address in the process.
      const ssize_t read =
          ::pread(mem_.get(), buffer.data(), buffer.size(), static_cast<off_t>(address));
      if (read < 0 && errno == EINTR) continue;
      if (read < 0) return std::nullopt;
      return static_cast<std::size_t>(read);
    }
  }

 private:
  pid_t pid_;
  Descriptor mem_;
  std::vector<MemoryRegionInfo> regions_;
};

class LinuxProcessMemoryAccess final : public ProcessMemoryAccess {
 public:
  std::unique_ptr<ProcessMemory> open(std::uint32_t pid) override {
    // The id must fit the signed pid_t it is cast to below.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return nullptr;
    const std::string dir = "/proc/" + std::to_string(pid);
    Descriptor maps(::open((dir + "/maps").c_str(), O_RDONLY | O_CLOEXEC));
    Descriptor mem(::open((dir + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
    // Both files are needed: without mem the fallback in read would have nothing to read from.
    if (maps.get() < 0 || mem.get() < 0) return nullptr;
    auto text = read_all(maps.get());
    if (!text) return nullptr;
    auto regions = linux_sources::parse_proc_maps(*text, executable_of(dir));
    return std::make_unique<LinuxProcessMemory>(static_cast<pid_t>(pid), std::move(mem),
                                                std::move(regions));
  }
};

Replaceable<ProcessMemoryAccess>& installed_memory_access() {
  // Never deleted, so code that runs during shutdown can still use it.
  static auto* instance =
      new Replaceable<ProcessMemoryAccess>(std::make_shared<LinuxProcessMemoryAccess>());
  return *instance;
}

}  // namespace

ProcessMemoryAccess& process_memory_access() {
  return installed_memory_access().get();
}

void set_process_memory_access(std::shared_ptr<ProcessMemoryAccess> replacement) {
  installed_memory_access().set(std::move(replacement));
}

}  // namespace hx::platform
