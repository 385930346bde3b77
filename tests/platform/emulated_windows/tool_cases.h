#pragma once
// Each emulated tool is tested by a table of invocations whose standard output is compared byte
// for byte with a golden file written from the real program's output (CRLF line ends), in
// tests/fixtures/emulated_windows/<tool>/. Each case starts from a fresh state file, set up by
// the case itself.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emulated_windows/emulated_tool.h"

namespace hx::test {

struct ToolCase {
  std::vector<std::string> args;
  std::string golden;  // a file of the tool's fixture folder; empty: nothing on standard output
  int exit_code = 0;
  std::function<void(platform::emulated_windows::StateDocument&)> given;  // the state before
};

// The golden file's bytes; a missing file fails the test and answers "".
std::string golden_output(std::string_view tool, std::string_view file);

// The state of a session with administrator rights, for a case's `given`.
inline void elevated(platform::emulated_windows::StateDocument& state) {
  state["elevated"] = true;
}

// Runs every case through `tool` and compares exit code and output. Golden files must use CRLF
// line ends only, as the real programs print.
void expect_tool_cases(platform::emulated_windows::EmulatedTool& tool,
                       const std::vector<ToolCase>& cases);

}  // namespace hx::test
