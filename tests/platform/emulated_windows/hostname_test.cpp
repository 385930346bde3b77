// `hostname`: the "computer" area's name, else this machine's; no arguments taken.

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/emulated_windows/tool_cases.h"
#include "support/temp_folder.h"

namespace hx::platform::emulated_windows {
// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function, local to this file, and the link would fail.
std::unique_ptr<EmulatedTool> make_hostname_tool();

namespace {

// A seeded name wins over the machine's own. Any argument gives exit code 1.
TEST(EmulatedHostname, PrintsTheComputerName) {
  auto tool = make_hostname_tool();
  test::expect_tool_cases(*tool,
                          {
                              {{},
                               "seeded.txt",
                               0,
                               [](StateDocument& d) { d["computer"]["name"] = "DESKTOP-7Q2M4KD"; }},
                              {{"other"}, "", 1},
                          });
}

TEST(EmulatedHostname, AFreshHostAnswersThisMachinesName) {
  char name[256] = {};
  // The last byte is held back and stays zero, so the name ends properly even if it fills the
  // buffer.
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  test::TempFolder folder;
  // The folder is new and holds no state file, so there is no seeded name to find.
  EmulatedState state(state_file_in(folder.path()));
  auto answer = make_hostname_tool()->run({"hostname", {}}, state);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->stdout_text, std::string(name) + "\r\n");
}

}  // namespace
}  // namespace hx::platform::emulated_windows
