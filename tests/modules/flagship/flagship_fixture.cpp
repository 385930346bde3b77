/*
 * Sets up the surroundings of one test and takes them down again. The constructor gives the
 * emulated host its tools, makes it the tool runner and points LOCALAPPDATA at a fresh folder
 * before it registers the commands the harness calls. The audit trail and pack checks outlive a
 * test object, so both ends clear them.
 */
#include "flagship_fixture.h"

#include "modules/flagship/flagship_commands.h"
#include "support/process_resets.h"

namespace hx::test {

namespace ew = platform::emulated_windows;

FlagshipCommands::FlagshipCommands()
    : host_(std::make_shared<ew::EmulatedWindowsHost>(ew::state_file_in(state_folder_.path()))) {
  for (auto& tool : ew::builtin_tools()) host_->add(std::move(tool));
  platform::set_tool_runner(host_);
  app_data_.env().set("LOCALAPPDATA", local_.path().string());
  flagship::reset_playbook_audit_trail();
  flagship::reset_rule_pack_checks();
  flagship::register_flagship_commands(registry_);
}

FlagshipCommands::~FlagshipCommands() {
  platform::set_tool_runner(nullptr);
  flagship::reset_playbook_audit_trail();
  flagship::reset_rule_pack_checks();
}

ipc::Json FlagshipCommands::success(const std::string& command, ipc::Json args) {
  return harness_.success(command, std::move(args));
}

std::string FlagshipCommands::failure(const std::string& command, ipc::Json args) {
  return harness_.failure(command, std::move(args));
}

std::filesystem::path FlagshipCommands::quarantine() const {
  return local_.path() / "Halvorix" / "quarantine";
}

// Asks the host directly, past the dispatcher; a failed run fails the test and gives empty text.
std::string FlagshipCommands::firewall_rules() {
  auto ran = host_->run({"netsh", {"advfirewall", "firewall", "show", "rule", "name=all"}});
  EXPECT_TRUE(ran);
  return ran ? ran->stdout_text : "";
}

}  // namespace hx::test
