// Every enumeration a command accepts reads and writes its exact variant spellings.

#include <gtest/gtest.h>

#include "core/catalogue/command_enums.h"
#include "ipc/decode.h"
#include "support/enum_spellings.h"

namespace {

using hx::ipc::Json;
using hx::test::expect_spellings;

// Spelling belongs to each enumeration and follows no common rule: the violation types and log
// levels are written in capitalised form, the plugin enumerations in lower case with underscores.
// Changing a spelling changes what callers must send.
TEST(CommandEnumerations, ReadAndWriteTheirExactSpellings) {
  using namespace hx::core;
  expect_spellings<MemoryViolationType>({"BufferOverflow", "UseAfterFree", "DoubleFree",
                                         "InvalidAccess", "HeapCorruption", "StackCorruption"});
  expect_spellings<LogLevel>({"Debug", "Info", "Warning", "Error", "Critical"});
  expect_spellings<PluginCategory>({"scanner", "firewall", "encryption", "network_monitor",
                                    "vulnerability_scanner", "threat_intelligence",
                                    "data_protection", "authentication", "reporting", "integration",
                                    "other"});
  expect_spellings<PluginPermission>({"file_system_read", "file_system_write", "network_access",
                                      "system_info", "process_list", "registry_access",
                                      "admin_privileges", "notification_send", "settings_modify"});
}

// A variant may also arrive as an object whose single key is the variant and whose value is null.
// The key is matched by case, so "Scanner" is refused although `scanner` exists.
TEST(CommandEnumerations, AcceptTheSingleKeyObjectForm) {
  auto level = hx::ipc::decode<hx::core::LogLevel>(Json::parse(R"({"Warning": null})"));
  ASSERT_TRUE(level);
  EXPECT_EQ(*level, hx::core::LogLevel::Warning);
  auto wrong = hx::ipc::decode<hx::core::PluginCategory>(Json::parse(R"({"Scanner": null})"));
  ASSERT_FALSE(wrong);
  // Only the start of the message is compared, which leaves the rest of the variant list free to
  // grow.
  EXPECT_TRUE(wrong.error().starts_with("unknown variant `Scanner`, expected one of `scanner`"));
}

}  // namespace
