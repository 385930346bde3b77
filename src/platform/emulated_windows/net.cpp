// `net`: only `net session`, which answers whether the process runs as administrator (listing
// the sessions needs that right); every other form prints the command's syntax.

#include <cctype>

#include "platform/emulated_windows/emulated_tool.h"

namespace hx::platform::emulated_windows {
namespace {

constexpr const char* kNoSessions = "There are no entries in the list.\r\n\r\n";
constexpr const char* kAccessDenied =
    "System error 5 has occurred.\r\n\r\nAccess is denied.\r\n\r\n";
constexpr const char* kSyntax =
    "The syntax of this command is:\r\n"
    "\r\n"
    "NET\r\n"
    "    [ ACCOUNTS | COMPUTER | CONFIG | CONTINUE | FILE | GROUP | HELP |\r\n"
    "      HELPMSG | LOCALGROUP | PAUSE | SESSION | SHARE | START |\r\n"
    "      STATISTICS | STOP | TIME | USE | USER | VIEW ]\r\n"
    "\r\n";

bool is_session(const std::string& word) {
  if (word.size() != 7) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(word[i])) != "session"[i]) return false;
  }
  return true;
}

class NetTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "net"; }

  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    if (request.args.size() != 1 || !is_session(request.args[0])) return ToolOutput{1, kSyntax, ""};
    auto elevated = state.elevated();
    if (!elevated) return std::unexpected(ToolError{ToolFailure::CannotStart, elevated.error()});
    if (*elevated) return ToolOutput{0, kNoSessions, ""};
    return ToolOutput{2, "", kAccessDenied};
  }
};

}  // namespace

std::unique_ptr<EmulatedTool> make_net_tool() {
  return std::make_unique<NetTool>();
}

}  // namespace hx::platform::emulated_windows
