// The emulated Windows host's frame: routing by program name, the "cannot be started" mode, the
// elevated flag, the state file shared between hosts under its lock, and batches of runs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/emulated_windows/host.h"
#include "platform/linux/system_info_sources.h"
#include "support/temp_app_data.h"

namespace hx::platform::emulated_windows {
namespace {

// A test-only emulator: answers with its arguments and the elevated flag, and counts its runs in
// the state, as a real emulator keeps its area there.
class EchoTool : public EmulatedTool {
 public:
  // Routing goes by this name, so the tests below reach this tool through any spelling of "sc".
  std::string_view name() const override { return "sc"; }
  // The arguments are joined after the elevated flag, so one output string shows which state and
  // which arguments the run saw. The count in the state tells a run that happened from one that
  // was refused earlier.
  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    auto elevated = state.elevated();
    auto counted = state.update([](StateDocument& d) {
      auto& area = d["services"];
      // On the first run the area does not exist yet and is no object, so the count starts at 0;
      // the assignment below then makes it one.
      const int runs = area.is_object() ? area.value("runs", 0) : 0;
      area["runs"] = runs + 1;
    });
    // A state that cannot be read or written becomes a tool that cannot start, not an output with
    // an error code.
    if (!elevated || !counted) return std::unexpected(ToolError{ToolFailure::CannotStart, "state"});
    std::string out = *elevated ? "elevated" : "standard";
    for (const auto& arg : request.args) out += " " + arg;
    return ToolOutput{0, out + "\r\n", ""};
  }
};

class EmulatedHost : public ::testing::Test {
 protected:
  std::filesystem::path state_file() const {
    return state_file_in(app_data_.folder() / "Halvorix");
  }
  // Each call gives a separate host over the same path, so two hosts in one test share nothing but
  // the file. The host takes ownership of the tool.
  std::unique_ptr<EmulatedWindowsHost> new_host() const {
    auto host = std::make_unique<EmulatedWindowsHost>(state_file());
    host->add(std::make_unique<EchoTool>());
    return host;
  }

  test::TempAppData app_data_;
};

// Folder, letter case and ".exe" are dropped before the name is looked up. A Windows tool without
// an emulator is refused even where Linux has a program of that name, as with ping. Other names
// run as real programs, which is why echo ends in "\n" and not "\r\n".
TEST_F(EmulatedHost, RoutesByProgramNameAndNeverRunsALinuxNamesake) {
  auto host = new_host();
  const struct {
    const char* program;
    std::vector<std::string> args;
    std::string outcome;  // stdout, or "cannot start: <message>"
  } cases[] = {
      {"sc", {"query", "WinDefend"}, "standard query WinDefend\r\n"},
      {"SC.EXE", {"query"}, "standard query\r\n"},
      {"C:\\Windows\\System32\\sc.exe", {}, "standard\r\n"},
      {"netstat",
       {"-ano"},
       "cannot start: netstat is a Windows tool that is not emulated on this platform"},
      {"ping.exe",
       {"-n", "1", "127.0.0.1"},
       "cannot start: ping is a Windows tool that is not emulated on this platform"},
      {"echo", {"passed", "through"}, "passed through\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    auto result = host->run({c.program, c.args});
    // Folds output and refusal into one string, so a case that takes the wrong route fails with
    // readable text.
    std::string outcome = result ? result->stdout_text : "cannot start: " + result.error().message;
    EXPECT_EQ(outcome, c.outcome);
  }
}

// The answer is true only for a tool that was added: netstat gives false although running it is
// refused rather than passed on.
TEST_F(EmulatedHost, EmulatesOnlyTheProgramsItAnswers) {
  auto host = new_host();
  const std::pair<const char*, bool> cases[] = {
      {"sc", true},       {"SC.EXE", true}, {"C:\\Windows\\System32\\sc.exe", true},
      {"netstat", false}, {"echo", false},  {"", false},
  };
  for (const auto& [program, emulated] : cases)
    EXPECT_EQ(host->emulates(program), emulated) << program;
}

TEST_F(EmulatedHost, AnUnstartableToolCannotBeStartedUntilItIsStartableAgain) {
  auto host = new_host();
  // Stored under the bare name, yet it also stops the "sc.exe" spelling used in the next line.
  ASSERT_TRUE(host->state().set_unstartable("sc", true));
  auto refused = host->run({"sc.exe", {"query"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ToolFailure::CannotStart);
  EXPECT_EQ(refused.error().message, "The system cannot find the file specified. (os error 2)");
  EXPECT_FALSE(host->state().read()->contains("services")) << "the emulator never ran";

  ASSERT_TRUE(host->state().set_unstartable("sc", false));
  EXPECT_TRUE(host->run({"sc", {"query"}}));
}

TEST_F(EmulatedHost, StateIsSharedThroughTheFileBetweenHosts) {
  auto desktop = new_host();
  auto service = new_host();
  EXPECT_EQ(desktop->run({"sc", {}})->stdout_text, "standard\r\n") << "not elevated at first";
  ASSERT_TRUE(service->state().set_elevated(true));
  EXPECT_EQ(desktop->run({"sc", {}})->stdout_text, "elevated\r\n");
  ASSERT_TRUE(desktop->state().set_unstartable("sc", true));
  EXPECT_FALSE(service->run({"sc", {}}));

  std::ifstream in(state_file());
  std::stringstream text;
  text << in.rdbuf();
  // The count is 2 although three runs were asked for, because the last was refused before the
  // tool could count it. The two settings stand ahead of "services" even though the first run came
  // before either was set.
  EXPECT_EQ(text.str(),
            "{\n  \"elevated\": true,\n  \"unstartable\": [\n    \"sc\"\n  ],\n"
            "  \"services\": {\n    \"runs\": 2\n  }\n}\n");
}

// Each update reads the count, adds one and writes it back, so the lock has to span all three
// steps. If two writers read the same value, the total would fall short of 6 * 25 = 150.
TEST_F(EmulatedHost, ConcurrentWritersLoseNoUpdate) {
  constexpr int kWriters = 6, kEach = 25;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // Each writer has its own state object, so its own lock file handle, as a process would.
    writers.emplace_back([this] {
      EmulatedState state(state_file());
      for (int i = 0; i < kEach; ++i) {
        auto written = state.update([](StateDocument& d) { d["count"] = d.value("count", 0) + 1; });
        EXPECT_TRUE(written) << (written ? "" : written.error());
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(EmulatedState(state_file()).read()->at("count"), kWriters * kEach);
}

// Runs in a batch build on one another's changes, which is how the count reaches 3, while the file
// stays as it was until the finish.
TEST_F(EmulatedHost, ABatchLandsWholeAtItsFinishWhileOtherWritersWait) {
  auto host = new_host();
  auto batch = host->batch();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(batch->run({"sc", {}})->stdout_text, "standard\r\n");
  // This read returns while the batch is open, so a reader does not wait as a writer does; it sees
  // the state from before the batch.
  EXPECT_FALSE(EmulatedState(state_file()).read()->contains("services")) << "nothing landed yet";
  std::atomic<bool> written = false;
  std::thread writer([&] {
    EXPECT_TRUE(EmulatedState(state_file()).set_elevated(true));
    written = true;
  });
  // Gives the other thread time to reach the lock, so that the flag below tells waiting from
  // writing.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(written) << "another writer waits for the batch";
  // Has to come before the join: the writer waits for the batch, so joining first would never
  // return.
  ASSERT_TRUE(batch->finish());
  writer.join();
  const StateDocument landed = *EmulatedState(state_file()).read();
  EXPECT_EQ(landed["services"]["runs"], 3);
  EXPECT_EQ(landed["elevated"], true) << "the waiting writer changed the batch's result";

  {
    // Leaving this block destroys the batch without a finish, which drops its run and leaves the
    // count at 3.
    auto unfinished = host->batch();
    ASSERT_TRUE(unfinished->run({"sc", {}}));
  }
  EXPECT_EQ(EmulatedState(state_file()).read()->at("services")["runs"], 3)
      << "a batch that is never finished changes nothing";
}

TEST_F(EmulatedHost, ABrokenStateFileIsReportedAndLeftAsItWas) {
  const struct {
    const char* label;
    const char* text;
    const char* reason;
  } cases[] = {
      {"not JSON", "{\"elevated\": tru", "it is not valid JSON"},
      {"not an object", "[1, 2]", "the document is not a JSON object"},
      {"elevated of the wrong kind", "{\"elevated\": \"yes\"}",
       "\"elevated\" is not true or false"},
      {"unstartable of the wrong kind", "{\"unstartable\": [1]}",
       "\"unstartable\" is not a list of tool names"},
  };
  auto host = new_host();
  // Opening a stream does not create folders, and no earlier update has made this one.
  std::filesystem::create_directories(state_file().parent_path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // the host reads it. Opening it also empties the file of the previous case.
    std::ofstream(state_file()) << c.text;
    auto changed = host->state().set_elevated(true);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), "emulated Windows state " + state_file().string() + ": " + c.reason);
    // Both ways of running must report the broken state: directly, and through a batch, which can
    // still be opened and fails when it runs a tool.
    for (auto ran : {host->run({"sc", {}}), host->batch()->run({"sc", {}})}) {
      ASSERT_FALSE(ran);
      EXPECT_EQ(ran.error().kind, ToolFailure::CannotStart);
    }
    // The refused change must not replace the document with a fresh one, or whatever the user had
    // in it would be lost.
    EXPECT_EQ(linux_sources::read_text_file(state_file()), std::string(c.text));
  }
}

TEST_F(EmulatedHost, InstallingPutsTheHostInPlaceAndSaysSoOnce) {
  std::ostringstream notes;
  install_emulated_windows_host(app_data_.folder() / "Halvorix", notes);
  EXPECT_EQ(notes.str(),
            "Note: Windows-only surfaces (firewall, services, registry, event log, VPN tools) are "
            "emulated on this platform.\n");
  // The shipped netsh answers from the state file in that folder.
  auto netsh = tool_runner().run({"netsh", {"advfirewall", "show", "allprofiles"}});
  // Taken out before the assertions, because a failed ASSERT_TRUE leaves the test at once and the
  // runner for the whole process would stay in place for later tests.
  set_tool_runner(nullptr);
  ASSERT_TRUE(netsh) << netsh.error().message;
  EXPECT_TRUE(netsh->stdout_text.starts_with("\r\nDomain Profile Settings: \r\n"));
  EXPECT_TRUE(std::filesystem::exists(state_file_in(app_data_.folder() / "Halvorix")));
}

}  // namespace
}  // namespace hx::platform::emulated_windows
