// The wizard's checklist: the steps that switch a module on follow their switches; the others
// name something nothing records, and are never completed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/security_hardening/hardening_fixture.h"
#include "platform/emulated_windows/host.h"
#include "platform/tool_runner.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

using ipc::Json;

// Reads the wizard's checklist through the get_hardening_steps command and compares it position by
// position, so the order of the eight steps is fixed here along with their contents. This helper
// reduces an answer to its completed flags, index for index. The tests take the defaults first,
// then flip modules through toggle_module and read the list again, and last put an emulated host
// in place as the tool runner.
std::vector<bool> completed(const Json& steps) {
  std::vector<bool> flags;
  for (const auto& step : steps) flags.push_back(step["completed"].get<bool>());
  return flags;
}

// A fresh install has switched modules on and run no scan: three steps of eight are done.
TEST_F(Hardening, TheDefaultSwitchesCompleteOnlyTheStepsThatSwitchAModuleOn) {
  auto steps = success("get_hardening_steps");
  ASSERT_EQ(steps.size(), 8u);
  EXPECT_EQ(completed(steps),
            (std::vector<bool>{true, true, true, false, false, false, false, false}));
  // The first step is compared as text, which fixes its field order as well as its values. The
  // other steps are checked by flag, id and action.
  EXPECT_EQ(ipc::to_compact(steps[0]),
            R"({"id":"fw","title":"Enable Firewall Protection","description":"Monitor and )"
            R"(control network traffic with the built-in firewall manager","category":"Network",)"
            R"("completed":true,"impact":"high","action":"toggle_module:firewall",)"
            R"("emulated":false})");
  std::vector<std::string> ids, actions;
  for (const auto& step : steps) {
    ids.push_back(step["id"]);
    actions.push_back(step["action"]);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"fw", "av", "enc", "vuln", "net", "hard", "tamper",
                                           "scan_full"}));
  EXPECT_EQ(actions,
            (std::vector<std::string>{"toggle_module:firewall", "toggle_module:scanner",
                                      "toggle_module:encryption", "navigate:/vulnerability",
                                      "navigate:/network", "navigate:/security-hardening",
                                      "navigate:/tamper-detection", "navigate:/scanner"}));
}

TEST_F(Hardening, EachSwitchOpensItsOwnStepOnly) {
  struct Case {
    const char* module;
    int step;  // -1: none
  };
  for (const auto& [module, step] : std::vector<Case>{{"firewall", 0},
                                                      {"scanner", 1},
                                                      {"encryption", 2},
                                                      {"vulnerability", -1},
                                                      {"network", -1},
                                                      {"agent", -1}}) {
    SCOPED_TRACE(module);
    success("toggle_module", {{"moduleName", module}, {"enabled", false}});
    auto steps = success("get_hardening_steps");
    std::vector<bool> expected{true, true, true, false, false, false, false, false};
    // For scanner the expected flags become true, false, true and then five times false. The guard
    // keeps -1 from being used as an index.
    if (step >= 0) expected[step] = false;
    EXPECT_EQ(completed(steps), expected);
    // Step 3 keeps its navigate action even while the vulnerability module is the one switched
    // off.
    EXPECT_EQ(steps[3]["action"], "navigate:/vulnerability");
    // Switching the module on again restores the defaults that the next case's expected list
    // starts from.
    success("toggle_module", {{"moduleName", module}, {"enabled", true}});
  }
}

TEST_F(Hardening, TheFirewallStepSaysWhenItActsOnTheEmulatedHost) {
  namespace ew = platform::emulated_windows;
  TempFolder folder;
  auto host = std::make_shared<ew::EmulatedWindowsHost>(ew::state_file_in(folder.path()));
  for (auto& tool : ew::builtin_tools()) host->add(std::move(tool));
  platform::set_tool_runner(host);
  auto steps = success("get_hardening_steps");
  // The runner is set outside the fixture, so it is taken out again before the checks; left in
  // place, it would still answer the last read below. The steps above were already answered while
  // it was installed.
  platform::set_tool_runner(nullptr);
  std::vector<bool> emulated;
  for (const auto& answered : steps) emulated.push_back(answered["emulated"].get<bool>());
  EXPECT_EQ(emulated, (std::vector<bool>{true, false, false, false, false, false, false, false}));
  EXPECT_FALSE(success("get_hardening_steps")[0]["emulated"].get<bool>()) << "this computer's";
}

}  // namespace
}  // namespace hx::test
