// The outside services' base addresses: fixed, unless a variable names another.

#include "modules/agent/service_bases.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_app_data.h"

namespace hx::test {
namespace {

TEST(ServiceBases, AVariableThatIsSetAndNotEmptyReplacesTheFixedAddress) {
  struct Case {
    // No value means the variable is unset, which is a different state from set but empty; both
    // must lead to the fixed address.
    std::optional<std::string> variable;
    std::string mistral;
    std::string elevenlabs;
  };
  const Case cases[] = {
      {std::nullopt, "https://api.mistral.ai/v1", "https://api.elevenlabs.io"},
      {"", "https://api.mistral.ai/v1", "https://api.elevenlabs.io"},
      {"http://127.0.0.1:9/gateway", "http://127.0.0.1:9/gateway", "http://127.0.0.1:9/gateway"},
  };
  for (const auto& c : cases) {
    // A new scope for each case keeps one case's variables from reaching the next.
    ScopedEnv env;
    for (const char* name : {"HALVORIX_MISTRAL_API_BASE", "HALVORIX_ELEVENLABS_API_BASE"}) {
      if (c.variable)
        env.set(name, *c.variable);
      else
        env.unset(name);
    }
    // The replacement is taken whole: "/gateway" stays and no "/v1" is added to it.
    EXPECT_EQ(agent::mistral_api_base(), c.mistral) << c.variable.value_or("(unset)");
    EXPECT_EQ(agent::elevenlabs_api_base(), c.elevenlabs) << c.variable.value_or("(unset)");
  }
}

}  // namespace
}  // namespace hx::test
