/*
 * Checks that the source named for a tool's values follows the runner installed at that moment: a
 * program the runner says it emulates counts as the emulated host's, and another one as this
 * computer's. The runner is shared by the whole test program, so the test that replaces it has to
 * put the default back.
 */
#include "platform/value_source.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/tool_runner.h"

namespace hx::platform {
namespace {

// Answers `netsh` in process, as the emulated Windows host does, and runs everything else.
class EmulatesNetsh : public ToolRunner {
 public:
  ToolResult run(const ToolRequest&) override { return ToolOutput{}; }
  bool emulates(std::string_view program) const override { return program == "netsh"; }
};

TEST(ValueSource, TheToolsSourceFollowsWhatTheInstalledRunnerEmulates) {
  EXPECT_EQ(tool_source("netsh"), ValueSource::ThisComputer) << "the real runner emulates nothing";
  set_tool_runner(std::make_shared<EmulatesNetsh>());
  EXPECT_EQ(tool_source("netsh"), ValueSource::EmulatedWindowsHost);
  EXPECT_EQ(tool_source("ping"), ValueSource::ThisComputer);
  // Null brings the default runner back, so that tests run later do not inherit the fake.
  set_tool_runner(nullptr);
  EXPECT_EQ(tool_source("netsh"), ValueSource::ThisComputer);
}

TEST(ValueSource, TextsNameEachSource) {
  EXPECT_EQ(value_source_text(ValueSource::ThisComputer), "This computer");
  EXPECT_EQ(value_source_text(ValueSource::EmulatedWindowsHost), "Emulated Windows host");
  EXPECT_EQ(value_source_text(ValueSource::Configuration), "Configuration");
}

}  // namespace
}  // namespace hx::platform
