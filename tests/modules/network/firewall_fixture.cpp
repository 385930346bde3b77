/*
 * Prepares the process for firewall command tests and sends their calls through the dispatch
 * harness. The rule cache and the tool runner are shared by the whole process, so the cache is
 * emptied before and after each test, and the runner is set back to null on teardown, while the
 * host is still alive. In the emulated case the built-in tools are added to the host before it
 * becomes the runner.
 */
#include "firewall_fixture.h"

#include "modules/network/network_commands.h"
#include "support/process_resets.h"
#include "support/source_paths.h"

namespace hx::test {

namespace ew = platform::emulated_windows;

std::string netsh_fixture(const std::string& name) {
  const auto path = test::fixtures_dir() / "network" / name;
  std::string text = read_file(path);
  // An empty fixture counts as missing, so tests of empty output pass "" themselves.
  if (text.empty()) ADD_FAILURE() << "no fixture " << path;
  return text;
}

FirewallCommands::FirewallCommands() {
  network::reset_firewall_rule_cache();
  network::register_network_commands(registry_);
}

FirewallCommands::~FirewallCommands() {
  network::reset_firewall_rule_cache();
}

ipc::Reply FirewallCommands::call(const std::string& command, ipc::Json args) {
  return harness_.call(command, std::move(args));
}

ipc::Json FirewallCommands::success(const std::string& command, ipc::Json args) {
  return harness_.success(command, std::move(args));
}

std::string FirewallCommands::failure(const std::string& command, ipc::Json args) {
  return harness_.failure(command, std::move(args));
}

EmulatedFirewall::EmulatedFirewall()
    : host_(std::make_shared<ew::EmulatedWindowsHost>(ew::state_file_in(folder_.path()))) {
  for (auto& tool : ew::builtin_tools()) host_->add(std::move(tool));
  platform::set_tool_runner(host_);
}

EmulatedFirewall::~EmulatedFirewall() {
  platform::set_tool_runner(nullptr);
}

void EmulatedFirewall::elevate() {
  ASSERT_TRUE(state().set_elevated(true));
}

std::string EmulatedFirewall::netsh_output(Words words) {
  auto ran = host_->run({"netsh", std::move(words)});
  EXPECT_TRUE(ran);
  return ran ? ran->stdout_text : "";
}

}  // namespace hx::test
