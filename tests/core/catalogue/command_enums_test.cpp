// Every enumeration a command accepts reads and writes its exact variant spellings.

#include <gtest/gtest.h>

#include "core/catalogue/command_enums.h"
#include "ipc/decode.h"
#include "support/enum_spellings.h"

namespace {

using hx::ipc::Json;
using hx::test::expect_spellings;

TEST(CommandEnumerations, ReadAndWriteTheirExactSpellings) {
  using namespace hx::core;
  expect_spellings<Role>({"Admin", "Manager", "Analyst", "Auditor", "ReadOnly"});
  expect_spellings<AlertLevel>({"Info", "Warning", "Error", "Critical"});
  expect_spellings<InstanceStatus>({"Online", "Offline", "Maintenance", "Error"});
  expect_spellings<MemoryViolationType>({"BufferOverflow", "UseAfterFree", "DoubleFree",
                                         "InvalidAccess", "HeapCorruption", "StackCorruption"});
  expect_spellings<LogLevel>({"Debug", "Info", "Warning", "Error", "Critical"});
}

TEST(CommandEnumerations, AcceptTheSingleKeyObjectForm) {
  auto level = hx::ipc::decode<hx::core::LogLevel>(Json::parse(R"({"Warning": null})"));
  ASSERT_TRUE(level);
  EXPECT_EQ(*level, hx::core::LogLevel::Warning);
}

}  // namespace
