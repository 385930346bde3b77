#pragma once
// One emulated Windows tool: answers the invocations of one program name in that program's own
// output format (CRLF line ends included), reading and changing only the emulated state.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/emulated_windows/state.h"
#include "platform/tool_runner.h"

namespace hx::platform::emulated_windows {

class EmulatedTool {
 public:
  virtual ~EmulatedTool() = default;
  // The program name it answers: lower case, without ".exe" ("netsh", "sc").
  virtual std::string_view name() const = 0;
  [[nodiscard]] virtual ToolResult run(const ToolRequest& request, EmulatedState& state) = 0;
};

// Every emulator the program ships, one small file each.
std::vector<std::unique_ptr<EmulatedTool>> builtin_tools();

}  // namespace hx::platform::emulated_windows
