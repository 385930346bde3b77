// The machine's own system-information reader: /proc, /sys, /etc and NVML.

#include <unistd.h>

#include <climits>

#include "platform/linux/system_info_sources.h"
#include "platform/replaceable.h"
#include "platform/system_info.h"

namespace hx::platform {
namespace {

using namespace linux_sources;

// An unreadable file becomes empty text, so the parser called on it sees no lines instead of an
// error.
std::string text_of(const char* file) {
  return read_text_file(file).value_or(std::string());
}

class LinuxSystemInfoReader final : public SystemInfoReader {
 public:
  std::optional<std::string> host_name() override {
    // HOST_NAME_MAX does not count the terminating null. The zeroed array and the byte held back
    // from gethostname keep the name terminated even when it fills the rest.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
    return std::string(name);
  }

  OsSample os() override {
    // The first file that can be read decides, even if it names no system; the second is tried
    // only when /etc/os-release cannot be read.
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
      if (auto text = read_text_file(file)) return parse_os_release(*text);
    }
    return {};
  }

  CpuSample cpu() override { return parse_proc_stat(text_of("/proc/stat")); }
  MemorySample memory() override { return parse_meminfo(text_of("/proc/meminfo")); }
  std::vector<ProcessSample> processes() override { return read_processes("/proc"); }
  std::vector<DiskSample> disks() override {
    // Going through /proc/self lists the mounts that this process sees in its own mount namespace.
    return read_disks(text_of("/proc/self/mountinfo"), "/dev/disk/by-label");
  }
  std::vector<SensorSample> sensors() override { return read_hwmon_sensors("/sys/class/hwmon"); }
  std::vector<InterfaceSample> interfaces() override {
    return parse_net_dev(text_of("/proc/net/dev"));
  }
  std::optional<unsigned> gpu_temperature() override {
    return nvml_gpu_temperature("libnvidia-ml.so.1");
  }
};

// Never destroyed: the monitor task may still read during exit.
Replaceable<SystemInfoReader>& installed_system_info_reader() {
  // Built on the first call, once even when threads race to it, with the Linux reader installed
  // until set_system_info_reader replaces it.
  static auto* instance =
      new Replaceable<SystemInfoReader>(std::make_shared<LinuxSystemInfoReader>());
  return *instance;
}

}  // namespace

SystemInfoReader& system_info_reader() {
  return installed_system_info_reader().get();
}

void set_system_info_reader(std::shared_ptr<SystemInfoReader> replacement) {
  installed_system_info_reader().set(std::move(replacement));
}

}  // namespace hx::platform
