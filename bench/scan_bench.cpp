// The file scan against plain `find`, `find | xargs head -c2` and a one-thread C++ walk that
// opens each file and reads two bytes, over the same generated tree (on /dev/shm when present),
// in one run, best of three, with the ratios; and how long a stop takes to land.
//
//   halvorix_bench [FILES]      (default 100000)

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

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
#include "platform/folder_walk.h"
#include "platform/workers.h"
#include "scratch_folder.h"
#include "tool_output.h"

namespace {

using hx::bench::seconds_since;
using hx::bench::tool_output;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using hx::scanner::ScanPhase;

// Odd, so that print_stops finds a true middle value: index 5 / 2 = 2 of the sorted times.
constexpr int kStopTrials = 5;
constexpr int kRounds = 3;

// One row of the table. `files` is each method's own count, so the rates stay comparable even if
// two methods count differently.
struct Measured {
  std::string what;
  std::uint64_t files;
  double seconds;  // the best of the rounds
  // The lower bound keeps a time of zero from causing a division by zero.
  double rate() const { return static_cast<double>(files) / std::max(seconds, 1e-9); }
};

// The first run is the starting best and the loop begins at 1, which makes kRounds runs in total.
// On a tie the earlier run stays.
Measured best_of(const std::function<Measured()>& run) {
  Measured best = run();
  for (int round = 1; round < kRounds; ++round) {
    Measured next = run();
    if (next.seconds < best.seconds) best = next;
  }
  return best;
}

// The reference: one thread, each folder listed once, each regular file opened and two bytes
// read, links never followed.
std::uint64_t reference_walk(int folder_fd) {
  // From here the stream owns the descriptor and closedir releases both. Only when fdopendir fails
  // is closing it still this function's job. A failed open by the caller arrives as -1 and ends
  // here too, as a count of 0.
  DIR* folder = ::fdopendir(folder_fd);
  if (folder == nullptr) {
    ::close(folder_fd);
    return 0;
  }
  std::uint64_t files = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    // Following these two entries would recurse into the same folder or back up to its parent
    // without end.
    if (name == "." || name == "..") continue;
    // The type comes from the directory entry, without a stat for each file. Links have a type of
    // their own and match neither branch.
    if (entry->d_type == DT_DIR) {
      // Opening relative to the parent's descriptor spares the kernel from resolving the full path
      // again. The recursive call takes over `sub`; the parents stay open meanwhile, one
      // descriptor for each level of depth.
      const int sub =
          ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) files += reference_walk(sub);
    } else if (entry->d_type == DT_REG) {
      // A file that cannot be opened is not counted.
      const int fd = ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      // The result of the read is ignored on purpose, so an empty file counts like any other.
      char head[2];
      (void)!::read(fd, head, sizeof head);
      ::close(fd);
      ++files;
    }
  }
  ::closedir(folder);
  return files;
}

Measured measure_reference_walk(const fs::path& root) {
  auto start = Clock::now();
  const std::uint64_t files =
      reference_walk(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return {"one-thread C++ walk, 2 bytes a file", files, seconds_since(start)};
}

// Starts a scan and polls its progress every millisecond until `done` accepts it, then returns the
// id for further queries. The polling can add about a millisecond to a measured time. Errors from
// the start or the status become exceptions.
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

// The clock stops as soon as completion is seen, before the results are fetched. `threats` is
// overwritten in each round, so after best_of it holds the last round's count, not the fastest
// one's.
Measured measure_scan(const fs::path& root, std::uint64_t* threats) {
  auto start = Clock::now();
  std::string id = scan_until(root, [](const auto& p) { return p.status == ScanPhase::Completed; });
  double took = seconds_since(start);
  auto session = hx::scanner::get_scan_results_store(id);
  *threats = session->threats.size();
  return {"halvorix scan (count + examine)", session->scanned_files, took};
}

// find prints one line for each file, so the newlines in its captured output are the count.
Measured measure_find(const fs::path& root) {
  auto start = Clock::now();
  std::string listed = tool_output("find", {root.string(), "-type", "f"});
  double took = seconds_since(start);
  return {"find ROOT -type f", static_cast<std::uint64_t>(std::ranges::count(listed, '\n')), took};
}

// The two programs run one after the other, with the whole list held in memory between them, and
// the time covers both. NUL separators keep any file name intact, and `-q` stops head from
// printing a header for each file.
Measured measure_find_head(const fs::path& root) {
  auto start = Clock::now();
  std::string listed = tool_output("find", {root.string(), "-type", "f", "-print0"});
  tool_output("xargs", {"-0", "head", "-q", "-c2"}, listed);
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
  // The test for completion ends the wait when a small scan finishes between two polls. For
  // 100,000 files the stop comes once 33,333 have been examined.
  std::string id = scan_until(root, [&](const auto& p) {
    return p.status == ScanPhase::Completed || p.scanned_files >= total / 3;
  });
  auto start = Clock::now();
  if (!hx::scanner::stop_scan(id)) throw std::runtime_error("the scan to stop was gone");
  // Read after stop_scan has returned, so files examined during that call are not charged to the
  // stop, although its duration is part of the time.
  std::uint64_t at_stop = hx::scanner::get_scan_results_store(id)->scanned_files;
  if (!hx::scanner::wait_for_scan_threads(std::chrono::minutes(1)))
    throw std::runtime_error("the stopped scan still ran after a minute");
  double took = seconds_since(start) * 1000.0;
  // Read again only once the scan threads have ended, so the count can no longer move.
  std::uint64_t after = hx::scanner::get_scan_results_store(id)->scanned_files;
  return {took, after - at_stop};
}

// Each reference beside the scan: the scan's files per second over the reference's.
void print_table(const std::vector<Measured>& rows) {
  fmt::print("{:<36} {:>10} {:>10} {:>14} {:>12}\n", "run (best of 3)", "files", "seconds",
             "files/second", "scan ratio");
  for (const auto& row : rows) {
    // The first row must be the scan, since every ratio divides its rate by the row's own: 200,000
    // files a second against 50,000 prints 4.00x, and the scan itself 1.00x.
    fmt::print("{:<36} {:>10} {:>10.3f} {:>14.0f} {:>11.2f}x\n", row.what, row.files, row.seconds,
               row.rate(), rows.front().rate() / row.rate());
  }
}

// Needs at least one stop. Sorting the times puts the median in the middle and the maximum at the
// back.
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
  const fs::path& root = scratch.path();
  // The order matters: print_table takes the first row as the scan, and the goal line below reads
  // the walk from rows[3].
  std::vector<Measured> rows{best_of([&] { return measure_scan(root, &threats); }),
                             best_of([&] { return measure_find(root); }),
                             best_of([&] { return measure_find_head(root); }),
                             best_of([&] { return measure_reference_walk(root); })};
  print_table(rows);
  fmt::print("\nwalk workers: {}; heuristic scan / one-thread walk: {:.2f}x (goal 2x)\n",
             hx::platform::worker_count(), rows[0].rate() / rows[3].rate());
  fmt::print("threats found: {} (expected {})\n", threats, tree.expected_hits);

  std::vector<StopLanding> stops;
  stops.reserve(kStopTrials);
  for (int i = 0; i < kStopTrials; ++i) stops.push_back(measure_stop(scratch.path(), tree.files));
  print_stops(stops);
  // Success depends on correctness alone: the scan must find the planted number of threats and
  // count every generated file. Missing the speed goal does not fail the run.
  return threats == tree.expected_hits && rows[0].files == tree.files ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Text that is not a number makes stoull throw, which the handler below reports with exit code
    // 1.
    std::uint64_t files = argc > 1 ? std::stoull(argv[1]) : 100'000;
    return run(files);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvorix_bench: %s\n", e.what());
    return 1;
  }
}
