#pragma once
// The emulated Windows host as the program installs it, with its state in a folder of the run's
// own, for the benchmarks that run Windows tools; the real tool runner is back, and the folder
// gone, at the end of the scope.

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "platform/emulated_windows/host.h"
#include "platform/tool_runner.h"

namespace hx::bench {

class EmulatedHost {
 public:
  EmulatedHost()
      : state_(std::filesystem::temp_directory_path() /
               fmt::format("halvorix-bench-host-{}", ::getpid())) {
    std::ostringstream notes;
    platform::emulated_windows::install_emulated_windows_host(state_, notes);
  }
  ~EmulatedHost() {
    platform::set_tool_runner(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(state_, ignored);
  }
  EmulatedHost(const EmulatedHost&) = delete;
  EmulatedHost& operator=(const EmulatedHost&) = delete;

 private:
  std::filesystem::path state_;
};

}  // namespace hx::bench
