// The golden-output table that every emulated tool's test uses, tried on a stand-in tool.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/emulated_windows/tool_cases.h"

namespace hx::test {
namespace {

namespace ew = platform::emulated_windows;

// Prints a service block from its area of the state, as a query tool does; "fail" exits 1.
class EchoTool : public ew::EmulatedTool {
 public:
  std::string_view name() const override { return "echo"; }
  platform::ToolResult run(const platform::ToolRequest& request,
                           ew::EmulatedState& state) override {
    auto document = state.read();
    if (!document)
      return std::unexpected(
          platform::ToolError{platform::ToolFailure::CannotStart, document.error()});
    if (!request.args.empty() && request.args[0] == "fail") return platform::ToolOutput{1, "", ""};
    const std::string service = document->value("/services/name"_json_pointer, std::string("?"));
    return platform::ToolOutput{0, "Service name: " + service + "\r\nSTATE: RUNNING\r\n", ""};
  }
};

void given_windefend(ew::StateDocument& d) {
  d["services"]["name"] = "WinDefend";
}

TEST(EmulatedToolCases, ComparesOutputAndExitCodeWithTheGoldenFile) {
  EchoTool tool;
  expect_tool_cases(tool, {{{"query"}, "query.txt", 0, given_windefend}, {{"fail"}, "", 1}});
}

TEST(EmulatedToolCases, EachCaseStartsFromItsOwnState) {
  EchoTool tool;
  // Without the set-up of the case before, the service has no name.
  EXPECT_NONFATAL_FAILURE(expect_tool_cases(tool, {{{"query"}, "query.txt", 0, given_windefend},
                                                   {{"query"}, "query.txt"}}),
                          "Service name: ?");
}

TEST(EmulatedToolCases, RefusesADifferentOutputAndGoldenFilesWithBareLineFeeds) {
  EchoTool tool;
  EXPECT_NONFATAL_FAILURE(expect_tool_cases(tool, {{{"fail"}, "", 0}}), "exit_code");
  EXPECT_NONFATAL_FAILURE(
      expect_tool_cases(tool, {{{"query"}, "bare-line-feeds.txt", 0, given_windefend}}),
      "must end its lines with CRLF");
}

}  // namespace
}  // namespace hx::test
