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
}

TEST(CommandEnumerations, AcceptTheSingleKeyObjectForm) {
  auto level = hx::ipc::decode<hx::core::AlertLevel>(Json::parse(R"({"Warning": null})"));
  ASSERT_TRUE(level);
  EXPECT_EQ(*level, hx::core::AlertLevel::Warning);
}

}  // namespace
