// The nine key commands and get_ai_provider through the real dispatcher, on an in-memory store
// with scripted failures.

#include <string>
#include <vector>

#include "agent_fixture.h"
#include "modules/agent/api_keys.h"

namespace hx::test {
namespace {

using ipc::Json;
using platform::CredentialError;

// The service table drives most tests: a command name is put together from the id, as in "store_"
// + "mistral" + "_api_key", and the expected error text from the service's prefix plus the store's
// own words. Requests go in through the fixture's call, success and failure, and the outcome is
// then checked in the fake store by target name or through agent::secret_get and
// agent::read_mistral_key. Each test gets a new fixture and so starts with an empty store. Within
// a test, entries stay from one loop round to the next unless the test removes them.
struct Service {
  std::string id;      // as in the command names
  std::string target;  // the credential's target name
  std::string store_prefix;
  std::string delete_prefix;
};

const std::vector<Service> kServices{
    {"ollama", "ollama_api_key.com.halvorixsuite.app",
     "Failed to store API key: ", "Failed to delete API key: "},
    {"mistral", "mistral_api_key.com.halvorixsuite.app",
     "Failed to store Mistral API key: ", "Failed to delete Mistral API key: "},
    {"elevenlabs", "elevenlabs_api_key.com.halvorixsuite.app",
     "Failed to store ElevenLabs API key: ", "Failed to delete ElevenLabs API key: "},
};

// Follows the service's prefix when a secret is too long. The limit of 2560 corresponds to 1280
// UTF-16 code units of two bytes each.
const std::string kTooLong =
    "Failed to create keyring entry: Failed to store key: Attribute 'password' is longer than "
    "platform limit of 2560 chars";

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(AgentCommands, EachServiceStoresFindsAndDeletesItsOwnKey) {
  for (const Service& service : kServices) {
    SCOPED_TRACE(service.id);
    EXPECT_EQ(success("has_" + service.id + "_api_key"), false);
    EXPECT_EQ(success("store_" + service.id + "_api_key", {{"apiKey", "key-" + service.id}}),
              nullptr);
    // Reads the entry by target name, past the commands. A service that wrote under another target
    // would still agree with its own has command, but not with this check.
    EXPECT_EQ(store_->raw(service.target), "key-" + service.id);
    EXPECT_EQ(success("has_" + service.id + "_api_key"), true);
    EXPECT_EQ(success("delete_" + service.id + "_api_key"), nullptr);
    EXPECT_EQ(success("has_" + service.id + "_api_key"), false);
    EXPECT_EQ(store_->raw(service.target), std::nullopt);
  }
}

// The keyring may take its whole D-Bus time-out: every command that asks it waits on a
// blocking-pool thread and leaves the task thread to the others.
TEST_F(AgentCommands, AKeyringThatTakesItsTimeHoldsNoTaskThread) {
  std::vector<std::pair<std::string, Json>> calls{{"get_ai_provider", Json::object()}};
  // Store comes before has and delete for each service, because deleting a key that is not there
  // fails and every call below must succeed.
  for (const Service& service : kServices) {
    calls.emplace_back("store_" + service.id + "_api_key", Json{{"apiKey", "k"}});
    calls.emplace_back("has_" + service.id + "_api_key", Json::object());
    calls.emplace_back("delete_" + service.id + "_api_key", Json::object());
  }
  for (const auto& [command, args] : calls) {
    // The gate holds the store while the command runs. The result tells both whether the task
    // thread stayed free in the meantime and what the command answered in the end.
    const HeldCall held = call_while_held(registry_, store_->gate(), command, args);
    EXPECT_TRUE(held.task_thread_free) << command;
    EXPECT_EQ(held.reply.outcome, ipc::Outcome::Success)
        << command << ": " << held.reply.value.dump();
  }
  EXPECT_EQ(store_->size(), 0u);
}

TEST_F(AgentCommands, KeysAreStoredAsTypedAndTheLastOneWins) {
  success("store_mistral_api_key", {{"apiKey", "first"}});
  // Leading blanks and the trailing tab must survive, since nothing trims the key on its way in or
  // out.
  success("store_mistral_api_key", {{"apiKey", "  sk-with blanks\t"}});
  EXPECT_EQ(agent::secret_get("mistral_api_key"), "  sk-with blanks\t");
  EXPECT_EQ(agent::read_mistral_key(), "  sk-with blanks\t");

  success("store_elevenlabs_api_key", {{"apiKey", ""}});
  // An empty key is still an entry, so has reports true. The client is stricter: build_agent_pair
  // passes over an empty Ollama key.
  EXPECT_EQ(store_->raw("elevenlabs_api_key.com.halvorixsuite.app"), "");
  EXPECT_EQ(success("has_elevenlabs_api_key"), true);
}

TEST_F(AgentCommands, TheSecretLimitCountsUtf16CodeUnitsAndAFailedStoreKeepsTheEarlierKey) {
  const std::string outside_bmp = "\xF0\x9F\x94\x91";  // U+1F511, two UTF-16 code units
  struct Case {
    std::string key;
    bool stores;
  };
  // The accepted rows all come to exactly 1280 units: 1280 × 1 for "x" and "é", 640 × 2 for the
  // key sign. In UTF-8 the last two take 2560 bytes, while the refused 1281 "x" take only 1281, so
  // a limit of 2560 on UTF-8 bytes would wrongly let that row through.
  const std::vector<Case> cases{
      {repeated("x", 1280), true},        {repeated(outside_bmp, 640), true},
      {repeated("\xC3\xA9", 1280), true},  // é: 2 bytes, 1 unit
      {repeated("x", 1281), false},       {repeated(outside_bmp, 640) + "x", false},
      {repeated(outside_bmp, 641), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.size());
    // Stored anew in each round, so that a refused key can be told apart from one that erased or
    // overwrote what was there.
    success("store_mistral_api_key", {{"apiKey", "earlier"}});
    auto reply = call("store_mistral_api_key", {{"apiKey", c.key}});
    if (c.stores) {
      EXPECT_EQ(reply.outcome, ipc::Outcome::Success);
      EXPECT_EQ(agent::read_mistral_key(), c.key);
    } else {
      EXPECT_EQ(failure_text(reply), "Failed to store Mistral API key: " + kTooLong);
      EXPECT_EQ(agent::read_mistral_key(), "earlier");
    }
  }
}

TEST_F(AgentCommands, DeletingAKeyThatIsNotStoredFailsWithTheStoresText) {
  const std::string missing =
      "Failed to delete API key: Failed to delete key: No matching entry found in secure storage";
  for (const Service& service : kServices) {
    SCOPED_TRACE(service.id);
    // Deleting is not idempotent: a missing entry is an error here, although has answers a plain
    // false for it.
    EXPECT_EQ(failure("delete_" + service.id + "_api_key"), service.delete_prefix + missing);
  }
}

TEST_F(AgentCommands, AMissingOrMistypedKeyArgumentStoresNothing) {
  struct Case {
    Json args;
    std::string text;
  };
  const std::vector<Case> cases{
      {Json::object(),
       "invalid args `apiKey` for command `store_mistral_api_key`: command "
       "store_mistral_api_key missing required key apiKey"},
      {{{"apiKey", 5}},
       "invalid args `apiKey` for command `store_mistral_api_key`: invalid type: integer `5`, "
       "expected a string"},
      {{{"apiKey", nullptr}},
       "invalid args `apiKey` for command `store_mistral_api_key`: invalid type: null, expected "
       "a string"},
      {{{"api_key", "sk"}},
       "invalid args `apiKey` for command `store_mistral_api_key`: command "
       "store_mistral_api_key missing required key apiKey"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(failure("store_mistral_api_key", c.args), c.text);
  }
  // The arguments are checked before the store is touched, so not even a read has taken place.
  EXPECT_EQ(store_->calls(), 0);
}

TEST_F(AgentCommands, AStoreThatFailsIsReportedInEachCommandsOwnWords) {
  struct Case {
    CredentialError error;
    std::string store_text;  // after the service's own prefix
    std::string delete_text;
  };
  const std::vector<Case> cases{
      {platform::credential_unreachable("no D-Bus session bus"),
       "Failed to create keyring entry: Failed to store key: Couldn't access platform secure "
       "storage: no D-Bus session bus",
       "Failed to delete API key: Failed to delete key: Couldn't access platform secure storage: "
       "no D-Bus session bus"},
      {platform::credential_failure("Windows error code 5"),
       "Failed to create keyring entry: Failed to store key: Platform secure storage failure: "
       "Windows error code 5",
       "Failed to delete API key: Failed to delete key: Platform secure storage failure: Windows "
       "error code 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.text);
    // The scripted error stays in force for all the commands below, so it is set once per case.
    store_->fail_with(c.error);
    for (const Service& service : kServices) {
      EXPECT_EQ(failure("store_" + service.id + "_api_key", {{"apiKey", "k"}}),
                service.store_prefix + c.store_text);
      // A has command has no failure of its own: a store that cannot be asked counts as one
      // without the key. The provider below falls back to "ollama-local" for the same reason.
      EXPECT_EQ(success("has_" + service.id + "_api_key"), false);
      EXPECT_EQ(failure("delete_" + service.id + "_api_key"),
                service.delete_prefix + c.delete_text);
    }
    EXPECT_EQ(success("get_ai_provider"), "ollama-local");
  }
}

TEST_F(AgentCommands, StoreOperationsNameTheStepThatFailed) {
  // The byte 0xFF never occurs in valid UTF-8. It is put straight into the store, and the entry
  // then exists but cannot be read, which has and read_mistral_key treat as no key while
  // secret_get reports the reason.
  store_->put_raw("mistral_api_key.com.halvorixsuite.app", "bad \xFF key");
  auto undecodable = agent::secret_get("mistral_api_key");
  ASSERT_FALSE(undecodable);
  EXPECT_EQ(undecodable.error().display(),
            "Failed to create keyring entry: Failed to retrieve key: Password cannot be UTF-8 "
            "encoded");
  EXPECT_EQ(success("has_mistral_api_key"), false);
  EXPECT_EQ(agent::read_mistral_key(), std::nullopt);

  auto missing = agent::secret_get("ollama_api_key");
  ASSERT_FALSE(missing);
  // A missing entry has a text of its own, without the "Failed to create keyring entry" lead of
  // the other errors.
  EXPECT_EQ(missing.error().display(), "API key not found");

  store_->fail_with(platform::credential_unreachable("locked"));
  EXPECT_EQ(agent::secret_get("ollama_api_key").error().display(),
            "Failed to create keyring entry: Failed to retrieve key: Couldn't access platform "
            "secure storage: locked");

  // 600 characters exceed the 513 allowed for the name. The store is still set to fail as
  // "locked", yet the name is what gets reported, so the length error takes precedence.
  const std::string long_entry(600, 'k');
  EXPECT_EQ(agent::secret_set(long_entry, "x").error().display(),
            "Failed to create keyring entry: Failed to create entry: Attribute 'user' is longer "
            "than platform limit of 513 chars");
}

TEST_F(AgentCommands, AKeyLeftByAnEarlierRunUnderItsTargetNameIsFound) {
  // Only the target name ties this entry to the service: "ollama_api_key" followed by
  // ".com.halvorixsuite.app".
  store_->put_raw("ollama_api_key.com.halvorixsuite.app", "from-before");
  EXPECT_EQ(success("has_ollama_api_key"), true);
  EXPECT_EQ(agent::secret_get("ollama_api_key"), "from-before");
}

TEST_F(AgentCommands, TheProviderFollowsTheStoredKeys) {
  struct Case {
    std::optional<std::string> mistral;
    std::optional<std::string> ollama;
    std::string provider;
  };
  // Mistral wins when both keys are stored, and presence alone decides: an empty string still
  // selects its service.
  const std::vector<Case> cases{{std::nullopt, std::nullopt, "ollama-local"},
                                {std::nullopt, "o", "ollama-cloud"},
                                {"m", std::nullopt, "mistral"},
                                {"m", "o", "mistral"},
                                {"", std::nullopt, "mistral"},
                                {std::nullopt, "", "ollama-cloud"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider);
    // Clears what the previous row left, since a leftover Mistral key would hide the Ollama rows.
    // The replies are ignored because deleting a key that is not there fails, as in the first
    // round.
    for (const char* id : {"mistral", "ollama"})
      (void)call(std::string("delete_") + id + "_api_key");
    if (c.mistral) success("store_mistral_api_key", {{"apiKey", *c.mistral}});
    if (c.ollama) success("store_ollama_api_key", {{"apiKey", *c.ollama}});
    EXPECT_EQ(success("get_ai_provider"), c.provider);
  }
}

TEST_F(AgentCommands, NoReplyCarriesAKey) {
  const std::string key = "sk-secret-4c1d";
  // A braced list is evaluated from left to right, so both keys are stored before the later
  // commands get a chance to repeat them. Outcomes are not checked, and an error text is searched
  // just like a success.
  std::vector<ipc::Reply> replies{call("store_ollama_api_key", {{"apiKey", key}}),
                                  call("store_mistral_api_key", {{"apiKey", key}}),
                                  call("has_mistral_api_key"),
                                  call("get_ai_provider"),
                                  call("start_agent_session"),
                                  call("get_agent_session"),
                                  call("delete_mistral_api_key")};
  for (const auto& reply : replies) EXPECT_EQ(reply.value.dump().find(key), std::string::npos);
}

}  // namespace
}  // namespace hx::test
