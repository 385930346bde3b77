// `manage-bde -status`: each volume's block from the "bitlocker" area, a fresh C: not encrypted,
// and the access-denied error without the administrator right.

#include <gtest/gtest.h>

#include "platform/emulated_windows/tool_cases.h"

namespace hx::platform::emulated_windows {
std::unique_ptr<EmulatedTool> make_manage_bde_tool();

namespace {

// Builds the step that prepares a case's state. A null document leaves the "bitlocker" area out,
// which is how the fresh case differs from one with an empty list. The volumes are captured by
// copy because the returned function outlives the parameter.
auto elevated_with(StateDocument volumes) {
  return [=](StateDocument& d) {
    d["elevated"] = true;
    if (!volumes.is_null()) d["bitlocker"]["volumes"] = volumes;
  };
}

// The negative exit codes are Windows error values read as signed 32-bit numbers: -2147024891 is
// 0x80070005, access denied, and -2147024809 is 0x80070057, invalid parameter. The "-on" case runs
// elevated, so its refusal comes from the argument and not from the missing right.
TEST(EmulatedManageBde, ListsEachVolumeBlock) {
  auto tool = make_manage_bde_tool();
  test::expect_tool_cases(
      *tool, {
                 {{"-status"}, "status-fresh.txt", 0, elevated_with(nullptr)},
                 {{"-Status"},
                  "status-encrypted.txt",
                  0,
                  elevated_with(StateDocument::parse(
                      R"([{"drive": "C:", "size_gb": 237.84, "percent_encrypted": 100}])"))},
                 {{"-status"},
                  "status-two-volumes.txt",
                  0,
                  elevated_with(StateDocument::parse(
                      R"([{"drive": "C:", "size_gb": 100, "percent_encrypted": 0},
                   {"drive": "D:", "size_gb": 931.51, "percent_encrypted": 42.5}])"))},
                 {{"-status"}, "access-denied.txt", -2147024891},
                 {{"-on", "C:"}, "invalid-argument.txt", -2147024809, elevated_with(nullptr)},
             });
}

}  // namespace
}  // namespace hx::platform::emulated_windows
