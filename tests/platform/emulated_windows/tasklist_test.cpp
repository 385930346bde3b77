// The emulated tasklist filtered by process id, against the real processes of this machine.

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/emulated_windows/tool_cases.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace hx::platform::emulated_windows {
std::unique_ptr<EmulatedTool> make_tasklist_tool();

namespace {

ToolOutput tasklist(std::vector<std::string> args) {
  test::TempFolder folder;
  EmulatedState state(state_file_in(folder.path()));
  auto result = make_tasklist_tool()->run({"tasklist", std::move(args)}, state);
  EXPECT_TRUE(result);
  return result ? *result : ToolOutput{-1, "", ""};
}

TEST(EmulatedTasklist, FindsAProcessByItsIdInTheTable) {
  test::ChildProcess child({{"sleep", "300"}});
  ASSERT_TRUE(child.running());
  const std::string pid = std::to_string(child.pid());
  for (const std::string& filter : {"PID eq " + pid, "pid EQ " + pid, "  PID   eq  " + pid}) {
    SCOPED_TRACE(filter);
    const ToolOutput out = tasklist({"/FI", filter});
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.stderr_text, "");
    const std::string header =
        "\r\n"
        "Image Name                     PID Session Name        Session#    Mem Usage\r\n"
        "========================= ======== ================ =========== ============\r\n";
    ASSERT_TRUE(out.stdout_text.starts_with(header)) << out.stdout_text;
    const std::string row = out.stdout_text.substr(header.size());
    EXPECT_TRUE(row.starts_with("sleep ")) << row;
    EXPECT_EQ(row.substr(26, 8), std::string(8 - pid.size(), ' ') + pid);
    EXPECT_TRUE(row.ends_with(" K\r\n")) << row;
    EXPECT_EQ(row.find('\n'), row.size() - 1);
  }
}

TEST(EmulatedTasklist, NoMatchIsAnInformationAndABadFilterAnError) {
  test::expect_tool_cases(*make_tasklist_tool(), {{{"/FI", "PID eq 4294967295"}, "no-tasks.txt"},
                                                  {{"/FI", "PID eq 0x10"}, "", 1},
                                                  {{"/FI", "IMAGENAME eq sleep"}, "", 1},
                                                  {{"/FI"}, "", 1},
                                                  {{"/X"}, "", 1}});
  EXPECT_EQ(tasklist({"/FI", "PID eq abc"}).stderr_text,
            "ERROR: The search filter cannot be recognized.\r\n");
  EXPECT_EQ(tasklist({"/X"}).stderr_text,
            "ERROR: Invalid argument/option - '/X'.\r\nType \"TASKLIST /?\" for usage.\r\n");
}

TEST(EmulatedTasklist, WithoutAFilterListsThisProcessToo) {
  const ToolOutput out = tasklist({});
  EXPECT_EQ(out.exit_code, 0);
  const std::string pid = std::to_string(::getpid());
  EXPECT_NE(out.stdout_text.find(" " + pid + " Console "), std::string::npos);
}

}  // namespace
}  // namespace hx::platform::emulated_windows
