// The folder analysis against `find -printf` and `du -sb` over the same generated tree (on
// /dev/shm when present), in one run: files per second of each, the ratio to `du -sb`, and
// whether the analysis counted what the tree holds.
//
//   halvorix_analysis_bench [FILES]      (default 100000, in 100 files per folder)

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_tree.h"
#include "elapsed.h"
#include "modules/agent/directory_analysis.h"
#include "platform/folder_walk.h"
#include "platform/workers.h"
#include "scratch_folder.h"
#include "tool_output.h"

namespace {

using hx::bench::seconds_since;
using hx::bench::tool_output;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The table header spells out "best of 3" as plain text, so a change here needs the same change in
// print_table.
constexpr int kRounds = 3;

struct Measured {
  std::string what;
  std::uint64_t files;
  double seconds;  // the best of the rounds
};

// Runs the work kRounds times and keeps the shortest time, so that one disturbed round doesn't
// spoil the figure. The start value of 1e300 gives way to the first measured time.
template <class F>
double best_of(F run) {
  double best = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    run();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

void print_table(const std::vector<Measured>& rows) {
  fmt::print("{:<40} {:>10} {:>10} {:>14}\n", "run (best of 3)", "files", "seconds",
             "files/second");
  for (const auto& row : rows) {
    // The lower bound of a nanosecond keeps the rate finite if a run measures as zero seconds.
    fmt::print("{:<40} {:>10} {:>10.3f} {:>14.0f}\n", row.what, row.files, row.seconds,
               row.files / std::max(row.seconds, 1e-9));
  }
}

int run(std::uint64_t files) {
  hx::bench::ScratchFolder scratch;
  fmt::print("Generating {} files in {} ...\n", files, scratch.path().string());
  auto start = Clock::now();
  const hx::bench::BuiltTree tree = hx::bench::build_tree(scratch.path(), {.files = files});
  fmt::print("Generated {} files in {:.1f} s\n\n", tree.files, seconds_since(start));
  const std::string root = scratch.path().string();

  tool_output("find", {root, "-type", "f"});  // warms the file system's caches for every run alike
  hx::agent::DiskAnalysis analysis;
  // Each round overwrites analysis, so the totals printed below come from the last round while the
  // time is that of the fastest. A failed analysis throws and ends the benchmark through main's
  // handler.
  const double analysed = best_of([&] {
    auto result = hx::agent::analyze_directory(root);
    if (!result) throw std::runtime_error(result.error());
    analysis = std::move(*result);
  });
  std::uint64_t found = 0;
  // The format prints size and time but no name, so each file gives exactly one line whatever its
  // name holds, and counting newlines counts files. The counting is part of the timed work.
  const double listed = best_of([&] {
    found =
        std::ranges::count(tool_output("find", {root, "-type", "f", "-printf", "%s %T@\\n"}), '\n');
  });
  const double summed = best_of([&] { tool_output("du", {"-sb", root}); });

  // du reports bytes and no file count, so its row borrows the count of the generated tree to get
  // a rate.
  print_table({{"halvorix analyze_directory", analysis.total_files, analysed},
               {"find ROOT -type f -printf '%s %T@\\n'", found, listed},
               {"du -sb ROOT", tree.files, summed}});
  fmt::print("\nanalysis: {} files in {} folders, {} bytes, {} suspicious, largest {} bytes\n",
             analysis.total_files, analysis.total_dirs, analysis.total_size_bytes,
             analysis.suspicious_files.size(),
             analysis.largest_files.empty() ? 0 : analysis.largest_files.front().size_bytes);
  // The ratio is du's time over the analysis's time, so higher is better: 0.30 s for du and 0.15 s
  // for the analysis print 2.00x.
  fmt::print("walk workers: {}; analysis / du -sb: {:.2f}x (goal 1x)\n",
             hx::platform::worker_count(), summed / analysed);
  // The exit status depends on the counts alone; missing the speed goal doesn't fail the run.
  return analysis.total_files == tree.files && found == tree.files ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::uint64_t files = argc > 1 ? std::stoull(argv[1]) : 100'000;
    return run(files);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvorix_analysis_bench: %s\n", e.what());
    return 1;
  }
}
