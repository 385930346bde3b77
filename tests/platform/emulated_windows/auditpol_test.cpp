// `auditpol /get /category:*`: Windows 11's default policy, a subcategory the "audit_policy" area
// changes, and error 0x522 without the administrator right.

#include <gtest/gtest.h>

#include "platform/emulated_windows/tool_cases.h"

namespace hx::platform::emulated_windows {
std::unique_ptr<EmulatedTool> make_auditpol_tool();

namespace {

TEST(EmulatedAuditpol, PrintsThePolicyOfTheArea) {
  auto tool = make_auditpol_tool();
  test::expect_tool_cases(*tool, {
                                     {{"/get", "/category:*"}, "default.txt", 0, test::elevated},
                                     {{"/get", "/category:*"},
                                      "logon-no-auditing.txt",
                                      0,
                                      [](StateDocument& d) {
                                        d["elevated"] = true;
                                        d["audit_policy"]["logon"] = "No Auditing";
                                      }},
                                     {{"/get", "/category:*"}, "privilege-not-held.txt", 0x522},
                                     {{"/set"}, "parameter-incorrect.txt", 0x57, test::elevated},
                                 });
}

}  // namespace
}  // namespace hx::platform::emulated_windows
