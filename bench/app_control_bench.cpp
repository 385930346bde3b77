// The file hash of application control against the system's `sha256sum` on the same generated
// file, both with the file already in the page cache, and the time of one application-control
// status over this machine's processes, with the Windows tools emulated.
//
//   halvorix_app_control_bench [MiB]      (default 1024)

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "elapsed.h"
#include "emulated_host.h"
#include "generated_file.h"
#include "modules/app_control/app_verification.h"
#include "platform/file_digest.h"
#include "platform/tool_runner.h"
#include "scratch_folder.h"

namespace {

using hx::bench::generate_file;
using hx::bench::seconds_since;
using Clock = std::chrono::steady_clock;

using hx::bench::kBenchMiB;

// Reads the file once so that both hashers find it in the page cache.
void warm(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> block(kBenchMiB);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

std::string system_digest(const std::filesystem::path& file) {
  auto ran = hx::platform::process_tool_runner().run(
      {"sha256sum", {"-b", file.string()}, std::nullopt, std::chrono::minutes(10)});
  if (!ran || ran->exit_code != 0 || ran->stdout_text.size() < 64)
    throw std::runtime_error("sha256sum did not run");
  return ran->stdout_text.substr(0, 64);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::uint64_t mib = argc > 1 ? std::stoull(argv[1]) : 1024;
    hx::bench::ScratchFolder scratch;
    const auto file = scratch.path() / "generated.bin";
    generate_file(file, mib);
    warm(file);

    auto start = Clock::now();
    const auto own = hx::platform::sha256_file(file);
    const double own_seconds = seconds_since(start);
    if (!own) throw std::runtime_error(own.error());
    start = Clock::now();
    const std::string reference = system_digest(file);
    const double reference_seconds = seconds_since(start);

    const double own_rate = static_cast<double>(mib) / own_seconds;
    const double reference_rate = static_cast<double>(mib) / reference_seconds;
    fmt::print("sha256_file      {:>8} MiB  {:>9.1f} MiB/s\n", mib, own_rate);
    fmt::print("sha256sum        {:>8} MiB  {:>9.1f} MiB/s\n", mib, reference_rate);
    fmt::print("ratio            {:.2f} (at least 0.90 wanted)\n", own_rate / reference_rate);
    fmt::print("digests agree    {}\n", *own == reference ? "yes" : "NO");

    hx::bench::EmulatedHost host;
    start = Clock::now();
    const auto status = hx::app_control::get_app_control_status();
    fmt::print("get_app_control_status  {:.3f} s over {} processes\n", seconds_since(start),
               status.total_processes);
    return *own == reference ? EXIT_SUCCESS : EXIT_FAILURE;
  } catch (const std::exception& e) {
    fmt::print(stderr, "app_control_bench: {}\n", e.what());
    return EXIT_FAILURE;
  }
}
