// What a scan walked by several workers must keep: the threats in the order of a walk on one
// thread, stops during either pass, and scans started at once from many threads.

#include <stdlib.h>

#include <future>
#include <thread>
#include <vector>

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
    ::setenv("HALVORIX_WALK_THREADS", workers, 1);
    const std::string id = success("start_custom_scan", {{"targetPaths", targets}})["id"];
    EXPECT_EQ(poll_until_finished(harness_, id)["status"], "completed") << workers;
    Json session = results(id);
    EXPECT_EQ(session["total_files"], 32 * 30) << workers;
    EXPECT_EQ(session["scanned_files"], 32 * 30) << workers;
    orders.push_back(threat_paths(session));
  }
  ::unsetenv("HALVORIX_WALK_THREADS");
  EXPECT_EQ(orders[0].size(), 32u * 5);
  EXPECT_EQ(orders[0], orders[1]);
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
