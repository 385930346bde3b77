// The list of shipped emulators: each tool's file adds one line here.

#include "platform/emulated_windows/emulated_tool.h"

namespace hx::platform::emulated_windows {

std::vector<std::unique_ptr<EmulatedTool>> builtin_tools() {
  std::vector<std::unique_ptr<EmulatedTool>> tools;
  return tools;
}

}  // namespace hx::platform::emulated_windows
