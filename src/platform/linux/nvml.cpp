// The GPU temperature through the NVIDIA Management Library, loaded only when it is installed.

#include <dlfcn.h>

#include "platform/linux/system_info_sources.h"

namespace hx::platform::linux_sources {
namespace {

// The few NVML declarations used here, as nvml.h gives them.
using nvmlReturn_t = int;
using nvmlDevice_t = struct nvmlDevice_st*;
constexpr nvmlReturn_t NVML_SUCCESS = 0;
constexpr int NVML_TEMPERATURE_GPU = 0;

using InitFn = nvmlReturn_t (*)();
using ShutdownFn = nvmlReturn_t (*)();
using DeviceByIndexFn = nvmlReturn_t (*)(unsigned, nvmlDevice_t*);
using TemperatureFn = nvmlReturn_t (*)(nvmlDevice_t, int, unsigned*);

// Holds the library loaded for as long as the object lives. Pointers got from symbol() must not be
// called after that.
class Library {
 public:
  // RTLD_NOW makes an unresolved function fail the load here instead of a later call; RTLD_LOCAL
  // keeps the library's names out of other libraries' lookups.
  explicit Library(const char* file) : handle_(::dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) ::dlerror();  // leave no stale error behind for other dlopen users
  }
  ~Library() {
    if (handle_) ::dlclose(handle_);
  }
  // A copy would close the same handle twice.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Null when the library or the name is missing. The type is taken on the caller's word, so Fn
  // must match the real function.
  template <class Fn>
  Fn symbol(const char* name) const {
    return handle_ ? reinterpret_cast<Fn>(::dlsym(handle_, name)) : nullptr;
  }

 private:
  void* handle_;
};

// Call only between a successful init and shutdown. Asks the device at index 0 and no other.
[[nodiscard]] std::optional<unsigned> read_temperature(const Library& nvml) {
  auto device_by_index = nvml.symbol<DeviceByIndexFn>("nvmlDeviceGetHandleByIndex_v2");
  auto temperature_of = nvml.symbol<TemperatureFn>("nvmlDeviceGetTemperature");
  if (!device_by_index || !temperature_of) return std::nullopt;
  nvmlDevice_t device = nullptr;
  unsigned celsius = 0;
  if (device_by_index(0, &device) != NVML_SUCCESS) return std::nullopt;
  if (temperature_of(device, NVML_TEMPERATURE_GPU, &celsius) != NVML_SUCCESS) return std::nullopt;
  return celsius;
}

}  // namespace

std::optional<unsigned> nvml_gpu_temperature(const char* library) {
  Library nvml(library);
  auto init = nvml.symbol<InitFn>("nvmlInit_v2");
  auto shutdown = nvml.symbol<ShutdownFn>("nvmlShutdown");
  // shutdown is looked up before init runs, so that nothing is started that could not be ended.
  if (!init || !shutdown || init() != NVML_SUCCESS) return std::nullopt;
  auto celsius = read_temperature(nvml);
  // Must come before nvml leaves scope and unloads the code being called.
  shutdown();
  return celsius;
}

}  // namespace hx::platform::linux_sources
