/*
 * Routes each tool request by the bare name of its program: to the emulated tool registered under
 * that name, to a refusal when it is a known Windows tool without one, and otherwise to the
 * process runner. Single requests work on the host's own state and batched ones on a state held
 * for the whole batch, but both take the same route. Installing the host registers the tools first
 * and then makes it the process's tool runner.
 */
#include "platform/emulated_windows/host.h"

#include <algorithm>
#include <ostream>

#include "platform/ascii_text.h"
#include "platform/windows_path.h"

namespace hx::platform::emulated_windows {
namespace {

// The Windows programs the product runs; none of them may reach a Linux program of that name.
// Constant storage, so tool jobs still running at exit never meet a destroyed set.
constexpr std::string_view kWindowsTools[] = {"auditpol", "hostname", "manage-bde", "net",
                                              "netsh",    "netstat",  "ping",       "powershell",
                                              "reg",      "sc",       "taskkill",   "tasklist",
                                              "wevtutil", "wg",       "wireguard",  "wmic"};

// What CreateProcess reports for a program it cannot start.
constexpr const char* kCannotStart = "The system cannot find the file specified. (os error 2)";

[[nodiscard]] ToolResult cannot_start(std::string message) {
  return std::unexpected(ToolError{ToolFailure::CannotStart, std::move(message)});
}

// Passes its held state to the host for each request, so later requests in the batch work on the
// same state object as earlier ones. It refers to the host without owning it, so the host must
// outlive the batch.
class HeldBatch final : public ToolBatch {
 public:
  HeldBatch(EmulatedWindowsHost& host, EmulatedState held) : host_(host), held_(std::move(held)) {}

  ToolResult run(const ToolRequest& request) override { return host_.run(request, held_); }
  std::expected<void, std::string> finish() override { return held_.finish(); }

 private:
  EmulatedWindowsHost& host_;
  EmulatedState held_;
};

}  // namespace

std::string tool_name(std::string_view program) {
  // Accepts both separators: "C:\Windows\System32\NETSH.EXE" gives "netsh". Lower-casing comes
  // first so that the suffix test also catches ".EXE".
  auto slash = program.find_last_of("/\\");
  if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
  std::string name = ascii_lower(program);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

EmulatedWindowsHost::EmulatedWindowsHost(std::filesystem::path state_file)
    : state_(std::move(state_file)) {}

void EmulatedWindowsHost::add(std::unique_ptr<EmulatedTool> tool) {
  std::string name(tool->name());
  // A later tool of the same name replaces the earlier one. Lookups use lower-cased names, so a
  // tool whose name has capitals would not be found.
  tools_[name] = std::move(tool);
}

ToolResult EmulatedWindowsHost::run(const ToolRequest& request) {
  return run(request, state_);
}

ToolResult EmulatedWindowsHost::run(const ToolRequest& request, EmulatedState& state) {
  const std::string name = tool_name(request.program);
  // Registered tools are tried before the list of Windows names, so that list refuses only those
  // with no emulator.
  if (auto tool = tools_.find(name); tool != tools_.end())
    return run_emulated(*tool->second, request, state);
  if (std::ranges::find(kWindowsTools, name) != std::end(kWindowsTools))
    return cannot_start(name + " is a Windows tool that is not emulated on this platform");
  return process_tool_runner().run(request);
}

bool EmulatedWindowsHost::emulates(std::string_view program) const {
  return tools_.contains(tool_name(program));
}

std::unique_ptr<ToolBatch> EmulatedWindowsHost::batch() {
  auto held = state_.hold();
  // When the state cannot be held, the base class's batch is used instead of failing here.
  if (!held) return ToolRunner::batch();
  return std::make_unique<HeldBatch>(*this, std::move(*held));
}

ToolResult EmulatedWindowsHost::run_emulated(EmulatedTool& tool, const ToolRequest& request,
                                             EmulatedState& state) {
  // Two separate answers: an error means the state could not tell, and a true value means the tool
  // is marked as unstartable. Either way the tool does not run.
  auto refused = state.unstartable(tool.name());
  if (!refused) return cannot_start(refused.error());
  if (*refused) return cannot_start(kCannotStart);
  return tool.run(request, state);
}

void install_emulated_windows_host(const std::filesystem::path& folder, std::ostream& notes) {
  auto host = std::make_shared<EmulatedWindowsHost>(state_file_in(folder));
  for (auto& tool : builtin_tools()) host->add(std::move(tool));
  set_tool_runner(std::move(host));
  set_drive_c_folder(drive_c_beside(state_file_in(folder)));
  notes << "Note: Windows-only surfaces (firewall, services, registry, event log, VPN tools) are "
           "emulated on this platform."
        << std::endl;
}

}  // namespace hx::platform::emulated_windows
