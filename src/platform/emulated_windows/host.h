#pragma once
// The emulated Windows host: a tool runner that answers Windows tools (netsh, sc, reg, wevtutil,
// ...) in process from the emulated state, and runs every other program for real. A Windows tool
// without an emulator cannot be started; its Linux namesake (netstat, ping, net) never runs in
// its place, since the output formats differ.

#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/emulated_windows/emulated_tool.h"
#include "platform/emulated_windows/state.h"
#include "platform/standard_streams.h"
#include "platform/tool_runner.h"

namespace hx::platform::emulated_windows {

// How the host names a program: the file name, lower case, without ".exe"
// ("C:\\Windows\\System32\\NETSH.EXE" is "netsh").
std::string tool_name(std::string_view program);

class EmulatedWindowsHost final : public ToolRunner {
 public:
  explicit EmulatedWindowsHost(std::filesystem::path state_file);

  // A later tool of the same name replaces an earlier one.
  void add(std::unique_ptr<EmulatedTool> tool);
  EmulatedState& state() { return state_; }

  [[nodiscard]] ToolResult run(const ToolRequest& request) override;
  // True for a program one of its emulators answers, by any of the names `run` routes to it.
  [[nodiscard]] bool emulates(std::string_view program) const override;
  // As run(), the emulated tools reading and changing `state` (a held one, for a batch).
  [[nodiscard]] ToolResult run(const ToolRequest& request, EmulatedState& state);
  // Holds the state for the batch: one read when it begins, one write at finish(). When the
  // state cannot be held, each run goes to the file and meets the failure itself.
  [[nodiscard]] std::unique_ptr<ToolBatch> batch() override;

 private:
  [[nodiscard]] static ToolResult run_emulated(EmulatedTool& tool, const ToolRequest& request,
                                               EmulatedState& state);

  EmulatedState state_;
  std::map<std::string, std::unique_ptr<EmulatedTool>, std::less<>> tools_;
};

// Installs a host with the shipped emulators, its state in `folder` (the database's), as the
// process-wide tool runner, and says so in one line on `notes`.
void install_emulated_windows_host(const std::filesystem::path& folder,
                                   std::ostream& notes = platform::standard_error());

}  // namespace hx::platform::emulated_windows
