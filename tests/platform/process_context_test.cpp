/*
 * Checks that the process finds the absolute path of its own test binary and reads environment
 * values byte for byte.
 */
#include "platform/process_context.h"

#include <gtest/gtest.h>

#include "support/temp_app_data.h"

namespace hx::test {
namespace {

TEST(ProcessContext, KnowsItsOwnExecutable) {
  auto path = platform::executable_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->filename(), "test_platform");
}

TEST(ProcessContext, ReadsEnvironmentValuesAsTheyAre) {
  ScopedEnv env;
  env.set("HX_PROCESS_CONTEXT_TEST", "caf\xC3\xA9");
  EXPECT_EQ(platform::environment_value("HX_PROCESS_CONTEXT_TEST"), "caf\xC3\xA9");
  env.set("HX_PROCESS_CONTEXT_TEST", "");
  // A variable set to an empty text yields an empty string, distinct from the nullopt of an unset
  // one.
  EXPECT_EQ(platform::environment_value("HX_PROCESS_CONTEXT_TEST"), "");
  env.unset("HX_PROCESS_CONTEXT_TEST");
  EXPECT_EQ(platform::environment_value("HX_PROCESS_CONTEXT_TEST"), std::nullopt);
}

}  // namespace
}  // namespace hx::test
