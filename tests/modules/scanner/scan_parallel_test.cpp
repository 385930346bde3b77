// What a scan walked by several workers must keep: the threats in the order of a walk on one
// thread, stops during either pass, and scans started at once from many threads.

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "fakes/scoped_fake.h"
#include "modules/scanner/scan_start.h"
#include "scanner_fixture.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using ipc::Json;

// `folders` folders of `files` files each; every seventh file is named like an attack tool.
void make_tree(const fs::path& root, int folders, int files) {
  for (int folder = 0; folder < folders; ++folder) {
    for (int file = 0; file < files; ++file) {
      const std::string name = (file % 7 == 0 ? "payload" : "plain") + std::to_string(file);
      write_file(root / std::to_string(folder / 4) / std::to_string(folder) / (name + ".txt"), "x");
    }
  }
}

std::vector<std::string> threat_paths(const Json& session) {
  std::vector<std::string> out;
  for (const Json& threat : session["threats"]) out.push_back(threat["file_path"]);
  return out;
}

TEST_F(ScannerCommands, ThreatsStandInTheOrderOfAWalkOnOneThreadWhateverTheWorkers) {
  TempFolder temp;
  make_tree(temp.path() / "a", 24, 30);
  make_tree(temp.path() / "b", 8, 30);
  const std::vector<std::string> targets{(temp.path() / "a").string(),
                                         (temp.path() / "b").string()};
  std::vector<std::vector<std::string>> orders;
  for (const char* workers : {"1", "8"}) {
    ::setenv("HALVORIX_WORKERS", workers, 1);
    const std::string id = success("start_custom_scan", {{"targetPaths", targets}})["id"];
    EXPECT_EQ(poll_until_finished(harness_, id)["status"], "completed") << workers;
    Json session = results(id);
    EXPECT_EQ(session["total_files"], 32 * 30) << workers;
    EXPECT_EQ(session["scanned_files"], 32 * 30) << workers;
    orders.push_back(threat_paths(session));
  }
  ::unsetenv("HALVORIX_WORKERS");
  EXPECT_EQ(orders[0].size(), 32u * 5);
  EXPECT_EQ(orders[0], orders[1]);
}

// A clock whose every reading is a new nanosecond. Read by a scan's worker (to stamp a threat, in
// the middle of examining that file), it first notes what the scan's status says at that moment,
// under the reading it then gives, and may stop the scan there. Such looks come one at a time, in
// the order of their readings.
class LookingClock : public platform::Clock {
 public:
  struct Look {
    std::uint64_t scanned_files = 0;
    std::uint32_t threats_found = 0;
    std::string current_file;
  };

  explicit LookingClock(std::uint64_t stop_at_scanned = 0) : stop_at_(stop_at_scanned) {}

  platform::SystemTime now() const override {
    thread_local bool inside = false;  // the status and the stop read the clock too
    if (std::this_thread::get_id() == test_thread_ || inside) return next_reading();
    std::lock_guard held(looking_);
    inside = true;
    auto status = scanner::get_scan_status("last");
    if (status && stop_at_ > 0 && status->scanned_files >= stop_at_)
      (void)scanner::stop_scan("any");
    inside = false;
    const platform::SystemTime reading = next_reading();
    if (status)
      looks_[reading] = {status->scanned_files, status->threats_found,
                         status->current_file.value_or("")};
    return reading;
  }
  std::chrono::milliseconds uptime() const override { return std::chrono::hours(1); }

  std::map<platform::SystemTime, Look> looks() const {
    std::lock_guard held(looking_);
    return looks_;
  }

 private:
  platform::SystemTime next_reading() const {
    return platform::SystemTime(std::chrono::hours(24 * 365 * 56) +
                                std::chrono::nanoseconds(++ticks_));
  }

  const std::thread::id test_thread_ = std::this_thread::get_id();
  const std::uint64_t stop_at_;
  mutable std::atomic<std::int64_t> ticks_{0};
  mutable std::mutex looking_;
  mutable std::map<platform::SystemTime, Look> looks_;
};

// `folders` folders of `files` files each, every one named like an attack tool.
void make_threat_tree(const fs::path& root, int folders, int files) {
  for (int folder = 0; folder < folders; ++folder)
    for (int file = 0; file < files; ++file)
      write_file(root / std::to_string(folder) / ("payload" + std::to_string(file) + ".txt"), "x");
}

// Every file is a threat, so what the status said while each file was examined is known by the
// time its threat was stamped with.
TEST_F(ScannerCommands, EachFileIsCountedBeforeItIsExaminedAndEvery50thFileNamesItself) {
  TempFolder temp;
  make_threat_tree(temp.path(), 5, 60);
  constexpr std::uint64_t kFiles = 5 * 60;
  for (const char* workers : {"1", "4"}) {
    SCOPED_TRACE(workers);
    ::setenv("HALVORIX_WORKERS", workers, 1);
    ScopedFake<LookingClock> clock;
    const std::string id =
        success("start_custom_scan", {{"targetPaths", {temp.path().string()}}})["id"];
    ASSERT_EQ(poll_until_finished(harness_, id)["status"], "completed");
    ASSERT_TRUE(scanner::wait_for_scan_threads(std::chrono::seconds(30)));  // before the clock goes
    const auto session = scanner::get_scan_results_store(id);
    ASSERT_TRUE(session.has_value());
    ASSERT_EQ(session->scanned_files, kFiles);
    ASSERT_EQ(session->threats.size(), kFiles);
    const auto looks = clock->looks();
    // Each examined file with the look taken while it was examined, in the order the looks came.
    std::vector<std::pair<std::string, LookingClock::Look>> examined;
    std::map<std::string, LookingClock::Look> look_of;
    for (const auto& threat : session->threats)
      look_of[threat.file_path] = looks.at(threat.detected_at);
    for (const auto& [reading, look] : looks) {
      for (const auto& threat : session->threats)
        if (threat.detected_at == reading) examined.emplace_back(threat.file_path, look);
    }
    ASSERT_EQ(examined.size(), kFiles);

    std::vector<std::string> messages;  // in the order they were first seen
    for (const auto& [file, look] : examined) {
      // The file under examination is already counted, as is every file whose threat is in.
      EXPECT_GE(look.scanned_files, look.threats_found + 1u) << file;
      if (look.current_file == "Starting scan...") {
        EXPECT_LT(look.scanned_files, 50u) << file;
        continue;
      }
      if (messages.empty() || messages.back() != look.current_file)
        messages.push_back(look.current_file);
      // The m-th message stands from the m-th multiple of 50 until the next.
      const std::uint64_t m = messages.size();
      EXPECT_GE(look.scanned_files, 50 * m) << file;
      EXPECT_LT(look.scanned_files, 50 * (m + 1)) << file;
    }
    ASSERT_EQ(messages.size(), kFiles / 50);
    for (std::size_t m = 1; m <= messages.size(); ++m) {
      // The file a message names was counted as that multiple of 50 before it was examined.
      EXPECT_GE(look_of.at(messages[m - 1]).scanned_files, 50 * m) << messages[m - 1];
    }
    if (std::string(workers) == "1") {
      // One file at a time: the k-th look counts exactly k files.
      for (std::size_t k = 1; k <= examined.size(); ++k) {
        EXPECT_EQ(examined[k - 1].second.scanned_files, k);
        const std::string named = k < 50 ? "Starting scan..." : examined[k / 50 * 50 - 1].first;
        EXPECT_EQ(examined[k - 1].second.current_file, named) << k;
      }
    }
  }
  ::unsetenv("HALVORIX_WORKERS");
}

// The stop lands in the first target, in the middle of its second folder or later, while threats
// are being found; the scan's thread then ends without reaching the second.
TEST_F(ScannerCommands, AStoppedScansThreatsStandInWalkOrderWhateverTheWorkers) {
  TempFolder temp;
  make_threat_tree(temp.path() / "a", 5, 60);
  make_threat_tree(temp.path() / "b", 1, 10);
  const std::vector<std::string> target{(temp.path() / "a").string(), (temp.path() / "b").string()};
  ::setenv("HALVORIX_WORKERS", "1", 1);
  const std::string whole = success("start_custom_scan", {{"targetPaths", target}})["id"];
  ASSERT_EQ(poll_until_finished(harness_, whole)["status"], "completed");
  const std::vector<std::string> walk_order = threat_paths(results(whole));
  for (const char* workers : {"1", "4"}) {
    SCOPED_TRACE(workers);
    ::setenv("HALVORIX_WORKERS", workers, 1);
    ScopedFake<LookingClock> clock(100);
    const std::string id = success("start_custom_scan", {{"targetPaths", target}})["id"];
    ASSERT_EQ(poll_until_finished(harness_, id)["status"], "stopped");
    ASSERT_TRUE(scanner::wait_for_scan_threads(std::chrono::seconds(30)));
    const std::vector<std::string> found = threat_paths(results(id));
    ASSERT_GE(found.size(), 90u);
    ASSERT_LT(found.size(), walk_order.size());
    std::vector<std::size_t> places;
    for (const std::string& file : found)
      places.push_back(
          static_cast<std::size_t>(std::ranges::find(walk_order, file) - walk_order.begin()));
    EXPECT_TRUE(std::ranges::is_sorted(places));
    EXPECT_LT(places.back(), walk_order.size());
  }
  ::unsetenv("HALVORIX_WORKERS");
}

TEST_F(ScannerCommands, AStopInEitherPassEndsTheScanAndNothingIsCountedAfterIt) {
  TempFolder temp;
  make_tree(temp.path(), 60, 50);
  struct Case {
    const char* pass;
    bool wait_for_scanning;
  } cases[] = {{"counting", false}, {"scanning", true}};
  for (const Case& c : cases) {
    const std::string id =
        success("start_custom_scan", {{"targetPaths", {temp.path().string()}}})["id"];
    if (c.wait_for_scanning) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (status(id)["scanned_files"] == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    }
    EXPECT_EQ(success("stop_scan", {{"scanId", id}}), true) << c.pass;
    const Json at_stop = results(id);
    ASSERT_TRUE(scanner::wait_for_scan_threads(std::chrono::seconds(30))) << c.pass;
    const Json after = results(id);
    EXPECT_EQ(after["status"], "stopped") << c.pass;
    EXPECT_EQ(after["scanned_files"], at_stop["scanned_files"]) << c.pass;
    EXPECT_EQ(after["total_files"], at_stop["total_files"]) << c.pass;
    EXPECT_EQ(after["threats"].size(), at_stop["threats"].size()) << c.pass;
    if (!c.wait_for_scanning) {
      EXPECT_EQ(after["scanned_files"], 0) << c.pass;
    }
  }
}

TEST_F(ScannerCommands, EightScansStartedAtOnceLeaveTheLastWholeAndEveryThreadEnds) {
  TempFolder temp;
  make_tree(temp.path(), 16, 20);
  std::vector<std::future<std::string>> starts;
  for (int i = 0; i < 8; ++i) {
    starts.push_back(std::async(std::launch::async, [&] {
      auto started = scanner::start_custom_scan({temp.path().string()});
      return started ? started->id : std::string();
    }));
  }
  for (auto& start : starts) EXPECT_FALSE(start.get().empty());
  const std::string last = results("last")["id"];
  EXPECT_EQ(poll_until_finished(harness_, last)["status"], "completed");
  ASSERT_TRUE(scanner::wait_for_scan_threads(std::chrono::seconds(30)));
  Json session = results(last);
  EXPECT_EQ(session["total_files"], 16 * 20);
  EXPECT_EQ(session["scanned_files"], 16 * 20);
  EXPECT_EQ(session["threats"].size(), 16u * 3);
}

}  // namespace
}  // namespace hx::test
