#pragma once
// Drives the firewall commands through the real dispatcher, with netsh answered by a script or by
// the emulated Windows host, and no rule left in the rule cache afterwards.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_tool_runner.h"
#include "fakes/scoped_fake.h"
#include "ipc/registry.h"
#include "platform/emulated_windows/host.h"
#include "support/dispatch_harness.h"
#include "support/temp_folder.h"

namespace hx::test {

// A netsh output written from Windows's, in tests/fixtures/network/.
std::string netsh_fixture(const std::string& name);

// What a firewall change that netsh refused adds to its failure text.
inline const std::string kAdministratorNote =
    ". Note: This operation requires administrator privileges.";

// The words of a netsh run, as the firewall commands pass them.
using Words = std::vector<std::string>;

// The run that lists the enabled rules.
inline const Words kListRun = {"advfirewall", "firewall", "show",
                               "rule",        "name=all", "status=enabled"};

class FirewallCommands : public ::testing::Test {
 protected:
  FirewallCommands();
  ~FirewallCommands() override;

  ipc::Reply call(const std::string& command, ipc::Json args = ipc::Json::object());
  ipc::Json success(const std::string& command, ipc::Json args = ipc::Json::object());
  std::string failure(const std::string& command, ipc::Json args = ipc::Json::object());

  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

// The same, with netsh answered from a script: an unscripted run fails the test.
class ScriptedFirewall : public FirewallCommands {
 protected:
  FakeToolRunner& netsh() { return *runner_; }
  void on(Words words, std::string out, int exit_code = 0, std::string err = {}) {
    runner_->on("netsh", std::move(words), std::move(out), exit_code, std::move(err));
  }

  ScopedFake<FakeToolRunner> runner_;
};

// The same, with netsh answered by the emulated Windows host from a state file of its own.
class EmulatedFirewall : public FirewallCommands {
 protected:
  EmulatedFirewall();
  ~EmulatedFirewall() override;

  platform::emulated_windows::EmulatedState& state() { return host_->state(); }
  void elevate();
  // What the emulated netsh prints for `words`.
  std::string netsh_output(Words words);

  TempFolder folder_;
  std::shared_ptr<platform::emulated_windows::EmulatedWindowsHost> host_;
};

}  // namespace hx::test
