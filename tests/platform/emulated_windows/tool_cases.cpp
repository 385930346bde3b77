/*
 * Takes a tool through its table one row at a time: the row's set-up is written to a state file in
 * a temporary folder, the tool runs on it, and the exit code and output are compared. A set-up
 * that fails or a run without a result ends the whole table, while a wrong code or output is
 * recorded and the next row still runs. The tool's own name also picks its fixture folder, so the
 * two must match.
 */
#include "platform/emulated_windows/tool_cases.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/source_paths.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace ew = platform::emulated_windows;

std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& arg : args) out += (out.empty() ? "" : " ") + arg;
  return out;
}

bool has_bare_line_feed(std::string_view text) {
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    // In "a\r\nb\n" the first line feed passes and the second, after 'b', is bare. Testing for
    // index 0 first keeps at - 1 in range.
    if (at == 0 || text[at - 1] != '\r') return true;
  }
  return false;
}

}  // namespace

std::string golden_output(std::string_view tool, std::string_view file) {
  const auto path = test::fixtures_dir() / "emulated_windows" / tool / file;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "no golden file " << path;
    return "";
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void expect_tool_cases(ew::EmulatedTool& tool, const std::vector<ToolCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(tool.name()) + " " + joined(c.args));
    TempFolder folder;
    ew::EmulatedState state(ew::state_file_in(folder.path()));
    if (c.given) {
      ASSERT_TRUE(state.update(c.given));
    }
    auto result = tool.run({std::string(tool.name()), c.args}, state);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->exit_code, c.exit_code);
    const std::string expected = c.golden.empty() ? "" : golden_output(tool.name(), c.golden);
    // Checked before the comparison, so that a badly saved golden file is reported as such and not
    // as wrong output.
    if (has_bare_line_feed(expected)) {
      ADD_FAILURE() << c.golden << " must end its lines with CRLF";
      continue;
    }
    EXPECT_EQ(result->stdout_text, expected);
  }
}

}  // namespace hx::test
