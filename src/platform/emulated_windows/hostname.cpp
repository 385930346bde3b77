// `hostname`: the computer's name from the "computer" area, else this machine's own. Windows'
// hostname takes no arguments; with any, it refuses to set the name.
//
//   {"computer": {"name": "DESKTOP-7Q2M4KD"}}

#include "platform/emulated_windows/emulated_tool.h"
#include "platform/emulated_windows/machine_names.h"

namespace hx::platform::emulated_windows {
namespace {

constexpr const char* kCannotSet =
    "sethostname: Use the Network Control Panel Applet to set hostname.\r\n";

class HostnameTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "hostname"; }

  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    if (!request.args.empty()) return ToolOutput{1, "", kCannotSet};
    auto document = state.read();
    if (!document) return std::unexpected(ToolError{ToolFailure::CannotStart, document.error()});
    return ToolOutput{0, computer_name(*document) + "\r\n", ""};
  }
};

}  // namespace

std::unique_ptr<EmulatedTool> make_hostname_tool() {
  return std::make_unique<HostnameTool>();
}

}  // namespace hx::platform::emulated_windows
