// `net session` answers whether the process runs as administrator; other forms show the syntax.

#include <gtest/gtest.h>

#include "platform/emulated_windows/tool_cases.h"
#include "support/temp_folder.h"

namespace hx::platform::emulated_windows {
std::unique_ptr<EmulatedTool> make_net_tool();

namespace {

void elevated(StateDocument& d) {
  d["elevated"] = true;
}

TEST(EmulatedNet, SessionAnswersTheAdministratorRight) {
  auto net = make_net_tool();
  test::expect_tool_cases(*net, {
                                    {{"session"}, "session-elevated.txt", 0, elevated},
                                    {{"SESSION"}, "session-elevated.txt", 0, elevated},
                                    {{"session"}, "", 2},
                                    {{}, "syntax.txt", 1},
                                    {{"user"}, "syntax.txt", 1, elevated},
                                    {{"session", "\\\\server"}, "syntax.txt", 1, elevated},
                                });
}

TEST(EmulatedNet, ARefusedSessionSaysWhyOnStandardError) {
  auto net = make_net_tool();
  test::TempFolder folder;
  EmulatedState state(state_file_in(folder.path()));
  auto refused = net->run({"net", {"session"}}, state);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->stderr_text, "System error 5 has occurred.\r\n\r\nAccess is denied.\r\n\r\n");
}

}  // namespace
}  // namespace hx::platform::emulated_windows
