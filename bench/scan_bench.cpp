// The file scan against plain `find` and `find | xargs head -c2` over the same generated tree, in
// one run, and how long a stop takes to land.
//
//   halvorix_bench [FILES]      (default 100000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench_tree.h"
#include "elapsed.h"
#include "modules/scanner/scan_start.h"
#include "modules/scanner/scan_state.h"
#include "modules/scanner/scan_thread.h"
#include "platform/tool_runner.h"
#include "scratch_folder.h"

namespace {

using hx::bench::seconds_since;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using hx::platform::ToolRequest;
using hx::scanner::ScanPhase;

constexpr auto kToolTimeout = std::chrono::minutes(10);
constexpr int kStopTrials = 5;

std::string run_tool(const std::string& program, std::vector<std::string> args,
                     std::optional<std::string> input = std::nullopt) {
  ToolRequest request{program, std::move(args), std::move(input), kToolTimeout};
  auto result = hx::platform::tool_runner().run(request);
  if (!result) throw std::runtime_error(program + ": " + result.error().message);
  if (result->exit_code != 0) throw std::runtime_error(program + ": " + result->stderr_text);
  return result->stdout_text;
}

struct Measured {
  std::string what;
  std::uint64_t files;
  double seconds;
};

std::string scan_until(const fs::path& root,
                       const std::function<bool(const hx::scanner::ScanProgress&)>& done) {
  auto started = hx::scanner::start_custom_scan({root.string()});
  if (!started) throw std::runtime_error(started.error());
  for (;;) {
    auto progress = hx::scanner::get_scan_status(started->id);
    if (!progress) throw std::runtime_error(progress.error());
    if (done(*progress)) return started->id;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

Measured measure_scan(const fs::path& root, std::uint64_t* threats) {
  auto start = Clock::now();
  std::string id = scan_until(root, [](const auto& p) { return p.status == ScanPhase::Completed; });
  double took = seconds_since(start);
  auto session = hx::scanner::get_scan_results_store(id);
  *threats = session->threats.size();
  return {"halvorix scan (count + examine)", session->scanned_files, took};
}

Measured measure_find(const fs::path& root) {
  auto start = Clock::now();
  std::string listed = run_tool("find", {root.string(), "-type", "f"});
  double took = seconds_since(start);
  return {"find ROOT -type f", static_cast<std::uint64_t>(std::ranges::count(listed, '\n')), took};
}

Measured measure_find_head(const fs::path& root) {
  auto start = Clock::now();
  std::string listed = run_tool("find", {root.string(), "-type", "f", "-print0"});
  run_tool("xargs", {"-0", "head", "-q", "-c2"}, listed);
  double took = seconds_since(start);
  return {"find -print0 | xargs -0 head -c2",
          static_cast<std::uint64_t>(std::ranges::count(listed, '\0')), took};
}

struct StopLanding {
  double milliseconds;
  std::uint64_t files_after_stop;
};

// Stops a scan a third of the way in; how long until its thread has ended, and how many files it
// examined after the stop.
StopLanding measure_stop(const fs::path& root, std::uint64_t total) {
  std::string id = scan_until(root, [&](const auto& p) {
    return p.status == ScanPhase::Completed || p.scanned_files >= total / 3;
  });
  auto start = Clock::now();
  if (!hx::scanner::stop_scan(id)) throw std::runtime_error("the scan to stop was gone");
  std::uint64_t at_stop = hx::scanner::get_scan_results_store(id)->scanned_files;
  if (!hx::scanner::wait_for_scan_threads(std::chrono::minutes(1)))
    throw std::runtime_error("the stopped scan still ran after a minute");
  double took = seconds_since(start) * 1000.0;
  std::uint64_t after = hx::scanner::get_scan_results_store(id)->scanned_files;
  return {took, after - at_stop};
}

void print_table(const std::vector<Measured>& rows) {
  fmt::print("{:<34} {:>10} {:>10} {:>14}\n", "run", "files", "seconds", "files/second");
  for (const auto& row : rows) {
    fmt::print("{:<34} {:>10} {:>10.3f} {:>14.0f}\n", row.what, row.files, row.seconds,
               row.files / std::max(row.seconds, 1e-9));
  }
}

void print_stops(const std::vector<StopLanding>& stops) {
  std::vector<double> ms;
  std::uint64_t most_after = 0;
  for (const auto& s : stops) {
    ms.push_back(s.milliseconds);
    most_after = std::max(most_after, s.files_after_stop);
  }
  std::ranges::sort(ms);
  fmt::print(
      "\nstop_scan until the scan thread ended, {} trials: median {:.3f} ms, max {:.3f} ms; "
      "at most {} file(s) examined after the stop\n",
      ms.size(), ms[ms.size() / 2], ms.back(), most_after);
}

int run(std::uint64_t files) {
  hx::bench::ScratchFolder scratch;
  fmt::print("Generating {} files in {} ...\n", files, scratch.path().string());
  auto start = Clock::now();
  hx::bench::BuiltTree tree = hx::bench::build_tree(scratch.path(), {.files = files});
  fmt::print("Generated {} files in {:.1f} s\n\n", tree.files, seconds_since(start));

  measure_find(scratch.path());  // warms the file system's caches for every run alike
  std::uint64_t threats = 0;
  std::vector<Measured> rows{measure_scan(scratch.path(), &threats), measure_find(scratch.path()),
                             measure_find_head(scratch.path())};
  print_table(rows);
  fmt::print("\nthreats found: {} (expected {})\n", threats, tree.expected_hits);

  std::vector<StopLanding> stops;
  stops.reserve(kStopTrials);
  for (int i = 0; i < kStopTrials; ++i) stops.push_back(measure_stop(scratch.path(), tree.files));
  print_stops(stops);
  return threats == tree.expected_hits && rows[0].files == tree.files ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::uint64_t files = argc > 1 ? std::stoull(argv[1]) : 100'000;
    return run(files);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvorix_bench: %s\n", e.what());
    return 1;
  }
}
