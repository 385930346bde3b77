// The shipped emulators. Each Windows program the product runs has one file, <tool>.cpp, that
// owns one area of the emulated state and defines `make_<tool>_tool()`; it is shipped by adding
// its name to this one list.

#include "platform/emulated_windows/emulated_tool.h"

#define HX_EMULATED_TOOLS(TOOL) \
  TOOL(auditpol)                \
  TOOL(hostname)                \
  TOOL(manage_bde)              \
  TOOL(net)                     \
  TOOL(netsh)                   \
  TOOL(netstat)                 \
  TOOL(ping)                    \
  TOOL(powershell)              \
  TOOL(reg)                     \
  TOOL(sc)                      \
  TOOL(taskkill)                \
  TOOL(tasklist)                \
  TOOL(wevtutil)                \
  TOOL(wg)                      \
  TOOL(wireguard)               \
  TOOL(wmic)

namespace hx::platform::emulated_windows {

#define HX_DECLARE_TOOL(tool) std::unique_ptr<EmulatedTool> make_##tool##_tool();
HX_EMULATED_TOOLS(HX_DECLARE_TOOL)
#undef HX_DECLARE_TOOL

std::vector<std::unique_ptr<EmulatedTool>> builtin_tools() {
  std::vector<std::unique_ptr<EmulatedTool>> tools;
#define HX_ADD_TOOL(tool) tools.push_back(make_##tool##_tool());
  HX_EMULATED_TOOLS(HX_ADD_TOOL)
#undef HX_ADD_TOOL
  return tools;
}

}  // namespace hx::platform::emulated_windows
