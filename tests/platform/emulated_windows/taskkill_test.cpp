// The emulated taskkill ends real processes that this test started, and refuses the rest.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/emulated_windows/tool_cases.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace hx::platform::emulated_windows {
std::unique_ptr<EmulatedTool> make_taskkill_tool();

namespace {

struct KillRun {
  int exit_code;
  std::string out;
  std::string err;
};

KillRun taskkill(std::vector<std::string> args) {
  test::TempFolder folder;
  EmulatedState state(state_file_in(folder.path()));
  auto result = make_taskkill_tool()->run({"taskkill", std::move(args)}, state);
  EXPECT_TRUE(result);
  if (!result) return {-1, "", ""};
  return {result->exit_code, result->stdout_text, result->stderr_text};
}

// Waits (as a hang detector only) until the child is gone.
bool ended(test::ChildProcess& child) {
  for (int i = 0; i < 500 && child.running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !child.running();
}

// posix_spawn may return before the kernel has given the child its new program's name; waits (as
// a hang detector only) until it has.
bool runs_as(const test::ChildProcess& child, const std::string& name) {
  const std::string comm = "/proc/" + std::to_string(child.pid()) + "/comm";
  for (int i = 0; i < 500 && test::read_file(comm) != name + "\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return test::read_file(comm) == name + "\n";
}

// A name gives no protection: copies of a harmless program named like the system's own
// processes, run from the test's own folder, end like any other.
TEST(EmulatedTaskkill, EndsAProcessThisTestStarted) {
  struct Case {
    std::vector<std::string> form;
    std::string name;
  };
  const std::vector<Case> cases{
      {{"/F", "/PID"}, "systemd-update"}, {{"/pid"}, "sshd"}, {{"-f", "-PID"}, "sleep"}};
  test::TempFolder programs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto program = test::copy_of_program("/bin/sleep", programs.path(), c.name);
    test::ChildProcess child({{program.string(), "300"}});
    ASSERT_TRUE(child.running());
    const std::string pid = std::to_string(child.pid());
    ASSERT_TRUE(runs_as(child, c.name));
    std::vector<std::string> args = c.form;
    args.push_back(pid);
    const KillRun run = taskkill(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "SUCCESS: The process with PID " + pid + " has been terminated.\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ended(child));
  }
}

TEST(EmulatedTaskkill, RefusesTheSystemAndThisProgramAndFindsNothingThatIsNotThere) {
  const std::string self = std::to_string(::getpid());
  const std::string parent = std::to_string(::getppid());
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err_start;
  };
  std::vector<Case> cases{
      {{"/F", "/PID", "1"},
       1,
       "ERROR: The process with PID 1 could not be terminated.\r\nReason: "},
      {{"/F", "/PID", "0"},
       1,
       "ERROR: The process with PID 0 could not be terminated.\r\nReason: "},
      {{"/F", "/PID", self},
       1,
       "ERROR: The process with PID " + self + " could not be terminated.\r\nReason: "},
      {{"/F", "/PID", parent},
       1,
       "ERROR: The process with PID " + parent + " could not be terminated.\r\nReason: "},
      {{"/F", "/PID", "4294967295"}, 128, "ERROR: The process \"4294967295\" not found.\r\n"},
      {{"/F", "/PID", "12ab"}, 128, "ERROR: The process \"12ab\" not found.\r\n"},
      {{"/F"}, 1, "ERROR: Invalid syntax. Type \"TASKKILL /?\" for usage.\r\n"},
      {{"/F", "/PID"}, 1, "ERROR: Invalid syntax. Type \"TASKKILL /?\" for usage.\r\n"},
      {{"/IM", "sleep"}, 1, "ERROR: Invalid syntax. Type \"TASKKILL /?\" for usage.\r\n"},
      {{}, 1, "ERROR: Invalid syntax. Type \"TASKKILL /?\" for usage.\r\n"},
  };
  const auto refused = [](const std::string& pid, const std::string& reason) {
    return Case{{"/F", "/PID", pid},
                1,
                "ERROR: The process with PID " + pid + " could not be terminated.\r\nReason: PID " +
                    pid + reason};
  };
  // The kernel's threads, where the test sees the kernel's own (no process namespace of its own).
  if (test::read_file("/proc/2/comm") == "kthreadd\n")
    cases.push_back(refused("2", " is a kernel thread."));
  // The system's own program run as root: as root the test can start one itself.
  std::optional<test::ChildProcess> system_program;
  if (::geteuid() == 0) {
    system_program.emplace(test::ChildLaunch{{"/bin/sleep", "300"}});
    ASSERT_TRUE(runs_as(*system_program, "sleep"));
    cases.push_back(
        refused(std::to_string(system_program->pid()), " (sleep) is a protected system process."));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const KillRun run = taskkill(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(c.err_start)) << run.err;
  }
  if (system_program) {
    EXPECT_TRUE(system_program->running());
  }
}

}  // namespace
}  // namespace hx::platform::emulated_windows
