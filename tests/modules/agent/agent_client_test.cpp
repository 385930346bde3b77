// The shared client slot: what a new pair holds, when the slot builds one, and the Ollama API's
// base address.

#include "modules/agent/agent_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fakes/fake_credential_store.h"
#include "fakes/scoped_fake.h"
#include "support/temp_app_data.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using agent::CloudService;
using agent::OllamaConfig;
using agent::SharedOllamaConfig;

// The pair tests swap in an in-memory credential store, so a key can come only from what the test
// puts there or from a config file written to a temporary folder. They call build_agent_pair
// directly to see how file and store values combine, and agent_client to see when the shared slot
// builds anew. The slot outlives a single test, so the test that uses it empties it before and
// after. The last test needs no store: it passes hand-made configurations to ollama_api_base.
const CloudService kCloud{"https://cloud.example", "cloud.example"};
const std::string kOllamaTarget = "ollama_api_key.com.halvorixsuite.app";

fs::path config_file(const fs::path& folder, const std::string& text) {
  const fs::path file = folder / "ollama_cloud_config.json";
  write_file(file, text);
  ::chmod(file.c_str(), 0600);
  return file;
}

TEST(AgentClient, WithoutFileOrKeysThePairHoldsTheDefaults) {
  ScopedFake<FakeCredentialStore> store;
  auto pair = agent::build_agent_pair({}, kCloud);
  const OllamaConfig config = pair.config->snapshot();
  EXPECT_EQ(config.base_url, "https://cloud.example");
  EXPECT_EQ(config.api_key, std::nullopt);
  EXPECT_EQ(config.default_model, "mistral-large-3:675b");
  EXPECT_EQ(config.fast_model, "ministral:8b");
  EXPECT_EQ(config.deep_model, "mistral-large-3:675b");
  EXPECT_EQ(config.timeout_secs, 300u);
  EXPECT_EQ(pair.client->timeout_secs, 300u);
  EXPECT_EQ(agent::ollama_cloud().base_url, "https://ollama.com");
  EXPECT_EQ(agent::ollama_cloud().host, "ollama.com");
}

TEST(AgentClient, AStoredNonEmptyOllamaKeyReplacesTheFilesKey) {
  TempFolder temp;
  // A timeout of 7 differs from the default of 300, so finding it in the client shows that the
  // file was read in every row, including the one where the store fails.
  const fs::path file = config_file(
      temp.path(), R"({"ollama_cloud":{"enabled":true,"api_key":"from-file","timeout":7}})");
  struct Case {
    std::optional<std::string> stored;
    bool reachable;
    std::optional<std::string> key;
  };
  // Only a non-empty key that can be read wins. An empty entry and an unreachable store both leave
  // "from-file" in place.
  const std::vector<Case> cases{{std::nullopt, true, "from-file"},
                                {"from-store", true, "from-store"},
                                {"", true, "from-file"},
                                {"from-store", false, "from-file"}};
  for (const Case& c : cases) {
    ScopedFake<FakeCredentialStore> store;
    if (c.stored) store->put_raw(kOllamaTarget, *c.stored);
    if (!c.reachable) store->fail_with(platform::credential_unreachable("locked"));
    auto pair = agent::build_agent_pair({file}, kCloud);
    EXPECT_EQ(pair.config->snapshot().api_key, c.key);
    EXPECT_EQ(pair.client->timeout_secs, 7u);
  }
}

TEST(AgentClient, TheSlotHandsOutOnePairUntilItIsEmptied) {
  ScopedFake<FakeCredentialStore> store;
  TempFolder temp;
  ScopedCurrentPath here(temp.path());
  ScopedEnv env;
  env.unset("HALVORIX_CONFIG_DIR");
  agent::clear_agent_client();

  auto first = agent::agent_client();
  EXPECT_EQ(agent::agent_client().config, first.config);
  // The pair already exists when this key arrives, so its snapshot still has none. The slot must
  // be emptied before a changed key takes effect.
  store->put_raw(kOllamaTarget, "new-key");
  EXPECT_EQ(agent::agent_client().config->snapshot().api_key, std::nullopt);

  agent::clear_agent_client();
  auto second = agent::agent_client();
  EXPECT_NE(second.config, first.config);
  EXPECT_EQ(second.config->snapshot().api_key, "new-key");
  // A pair handed out before stays whole.
  EXPECT_EQ(first.config->default_model(), "mistral-large-3:675b");
  agent::clear_agent_client();
}

TEST(AgentClient, TheApiBaseKeepsACloudAddressEndingInApi) {
  // The suffix is kept only when the address also names the cloud host in the same letter case;
  // otherwise "/api" is appended as is, which gives "//api" after a trailing slash and "/api/api"
  // for localhost.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"https://cloud.example/api", "https://cloud.example/api"},
      {"https://cloud.example", "https://cloud.example/api"},
      {"https://cloud.example/", "https://cloud.example//api"},
      {"http://localhost:11434", "http://localhost:11434/api"},
      {"http://localhost:11434/api", "http://localhost:11434/api/api"},
      {"https://CLOUD.EXAMPLE/api", "https://CLOUD.EXAMPLE/api/api"},
  };
  for (const auto& [base, api] : cases) {
    SharedOllamaConfig config({base, std::nullopt, "m", "m", "m", 300});
    EXPECT_EQ(agent::ollama_api_base(config, kCloud.host), api) << base;
  }
  SharedOllamaConfig cloud({"https://ollama.com/api", std::nullopt, "m", "m", "m", 300});
  EXPECT_EQ(agent::ollama_api_base(cloud), "https://ollama.com/api");
}

}  // namespace
}  // namespace hx::test
