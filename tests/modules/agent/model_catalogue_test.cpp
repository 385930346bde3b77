// get_agent_models, get_agent_status, configure_agent and reset_agent_client through the real
// dispatcher, against a loopback Ollama server and the cloud configuration.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_fixture.h"

namespace hx::test {
namespace {

using agent::KeyService;

// Keeps the order of the list, so comparing the result with an expected vector checks the order of
// the models as well as their names. The conversion to text expects a string under "name" in each
// entry.
std::vector<std::string> names_of(const ipc::Json& models) {
  std::vector<std::string> names;
  for (const auto& model : models) names.push_back(model["name"]);
  return names;
}

// Builds the whole record that configure_agent takes. The key is passed as Json rather than as
// text so that a caller can tell "no key given" (null) from a key. Only the fast model varies; the
// default and deep models are the same name, which the tests below rely on when they count listed
// models.
ipc::Json config_json(const std::string& base_url, const ipc::Json& api_key,
                      const std::string& fast = "ministral:8b") {
  return {{"base_url", base_url},
          {"api_key", api_key},
          {"default_model", "mistral-large-3:675b"},
          {"fast_model", fast},
          {"deep_model", "mistral-large-3:675b"},
          {"timeout_secs", 30}};
}

class ModelCatalogue : public AgentChat {};

TEST_F(ModelCatalogue, AStoredMistralKeyOffersTheFixedListWithoutAskingAnyone) {
  // The configured server sits at a port that refuses connections, so any attempt to ask it for
  // models would turn the success below into a failure.
  provider("http://127.0.0.1:" + std::to_string(refused_port()), 30);
  store_key(KeyService::Mistral, "");
  const ipc::Json status = success("get_agent_status");
  EXPECT_EQ(status["connected"], true);
  EXPECT_EQ(status["current_model"], "mistral-large-latest");
  EXPECT_EQ(status["session_active"], false);
  EXPECT_EQ(
      names_of(status["available_models"]),
      (std::vector<std::string>{"mistral-large-latest", "ministral-8b-latest",
                                "devstral-small-latest", "pixtral-12b-2409", "codestral-latest"}));
  // The fixed entries have the same four fields as those of a real server, with null for what is
  // not known and a digest that tells where the entry came from.
  EXPECT_EQ(status["available_models"][0], (ipc::Json{{"name", "mistral-large-latest"},
                                                      {"size", nullptr},
                                                      {"modified_at", nullptr},
                                                      {"digest", "mistral-api"}}));
  EXPECT_EQ(success("get_agent_models"), status["available_models"]);
  // The list did not come from the Mistral service either: its server saw no request at all.
  EXPECT_TRUE(mistral_.requests().empty());
}

TEST_F(ModelCatalogue, TheCloudNeedsAKeyAndListsTheConfiguredModels) {
  provider("https://ollama.com", 30);
  EXPECT_EQ(failure("get_agent_status"),
            "Ollama Cloud requires an API key. Add one in the settings.");
  store_key(KeyService::Ollama, "ok");
  agent::clear_agent_session();
  ipc::Json status = success("get_agent_status");
  // Three roles are configured but only two names come back: default and deep are both
  // mistral-large-3:675b and are listed once, ahead of the fast model.
  EXPECT_EQ(names_of(status["available_models"]),
            (std::vector<std::string>{"mistral-large-3:675b", "ministral:8b"}));
  EXPECT_EQ(status["available_models"][1]["digest"], "cloud");
  EXPECT_EQ(status["current_model"], "mistral-large-3:675b");
  // configure_agent answers with a status of the same shape as get_agent_status. The null key
  // leaves the one stored above in use, or the cloud would be refused again. With all three roles
  // on one model the list shrinks to a single entry.
  status =
      success("configure_agent",
              {{"config", config_json("https://ollama.com", nullptr, "mistral-large-3:675b")}});
  EXPECT_EQ(names_of(status["available_models"]),
            (std::vector<std::string>{"mistral-large-3:675b"}));
  // An empty stored key is no key for the cloud.
  store_key(KeyService::Ollama, "");
  EXPECT_EQ(failure("get_agent_models"),
            "Ollama Cloud requires an API key. Add one in the settings.");
}

TEST_F(ModelCatalogue, ALocalServerListsOnlyTheFamilysModels) {
  // Each entry probes one rule. llama3 is outside the family; a number as name, a bare string and
  // an object without a name are dropped without failing the list. Mixtral and codestral stay, but
  // their sizes (-5 and 1.5) and the numeric digest are not usable values.
  ollama_.script("GET", "/api/tags", {ScriptedReply::whole(200, R"({"models":[
        {"name":"llama3:8b","size":1},
        {"name":"mistral:7b","size":4109865159,"modified_at":"2026-01-02T03:04:05Z","digest":"abc"},
        {"name":"Mixtral:8x7b","size":-5},
        {"name":"codestral:22b","size":1.5,"digest":7},
        {"name":7},
        "ministral",
        {"size":3}
      ]})")});
  ollama_.script("POST", "/api/chat", {ollama_reply("ok")});
  // The chat goes first so that the status is asked after a completed exchange; session_active is
  // still false then. It also takes request 0 of the server, which is why the list is looked up as
  // request 1 below.
  success("chat_with_agent", {{"message", "hi"}});
  const ipc::Json status = success("get_agent_status");
  EXPECT_EQ(status["session_active"], false);
  // Unusable or absent fields come back as null rather than being left out, so each listed model
  // has all four keys. Names keep the case the server gave them.
  EXPECT_EQ(status["available_models"], ipc::Json::parse(R"([
              {"name":"mistral:7b","size":4109865159,"modified_at":"2026-01-02T03:04:05Z","digest":"abc"},
              {"name":"Mixtral:8x7b","size":null,"modified_at":null,"digest":null},
              {"name":"codestral:22b","size":null,"modified_at":null,"digest":null}])"));
  // The current model is the configured one, even though this server does not list it.
  EXPECT_EQ(status["current_model"], "mistral-large-3:675b");
  EXPECT_EQ(ollama_.requests().at(1).path, "/api/tags");
  // No Ollama key is stored in this test, so the header is absent altogether rather than sent with
  // nothing in it.
  EXPECT_EQ(ollama_.requests().at(1).header("Authorization"), std::nullopt);
  EXPECT_EQ(ollama_.requests().at(1).header("Content-Type"), "application/json");
}

TEST_F(ModelCatalogue, ServerFailuresAnswerTheirTexts) {
  // The redirect points at another loopback port. Were it followed, the error would tell of that
  // second address; the expected text with status 302 shows that the answer is reported as it
  // came.
  auto redirect = ScriptedReply::whole(302, "");
  redirect.headers = {{"Location", "http://127.0.0.1:1/"}};
  struct Case {
    ScriptedReply reply;
    std::optional<std::string> failure;  // nothing: an empty list
  };
  // A document without a usable "models" array counts as an empty list, while a body that is not
  // JSON is an error. Any status other than success is reported with its number and reason.
  const std::vector<Case> cases = {
      {ScriptedReply::whole(500, "boom"), "Ollama returned status: 500 Internal Server Error"},
      {redirect, "Ollama returned status: 302 Found"},
      {ScriptedReply::whole(200, R"({"other":[]})"), std::nullopt},
      {ScriptedReply::whole(200, R"({"models":{}})"), std::nullopt},
      {ScriptedReply::whole(200, "<html>"), "error decoding response body: "},
  };
  for (const auto& c : cases) {
    ollama_.script("GET", "/api/tags", {c.reply});
    if (c.failure) {
      const std::string text = failure("get_agent_models");
      // Only the start is compared, because the decoding error goes on with details from the
      // parser.
      EXPECT_TRUE(text.starts_with(*c.failure)) << text;
    } else {
      EXPECT_EQ(success("get_agent_models"), ipc::Json::array());
    }
  }
  // A server that cannot be reached has its own text telling the user what to start, apart from
  // the texts for a server that answered badly.
  provider("http://127.0.0.1:" + std::to_string(refused_port()), 30);
  EXPECT_EQ(failure("get_agent_status"), "Ollama not running. Start with: ollama serve");
}

TEST_F(ModelCatalogue, ConfigureStoresTheKeyAndReplacesTheConfigurationInMemory) {
  ollama_.script("GET", "/api/tags", {ScriptedReply::whole(200, R"({"models":[]})")});
  ollama_.script("POST", "/api/chat", {ollama_reply("ok")});
  // A second server with a different chat answer makes it visible which address the client uses
  // after each change. Its model list fails on purpose, while its chat works.
  ScriptedHttpServer other;
  other.script("GET", "/api/tags", {ScriptedReply::whole(503, "")});
  other.script("POST", "/api/chat", {ollama_reply("from other")});

  // No key given: nothing stored.
  EXPECT_TRUE(success("configure_agent",
                      {{"config", config_json(ollama_.base_url(), nullptr)}})["connected"]);
  EXPECT_EQ(success("has_ollama_api_key"), false);
  // A failed list still leaves the new configuration in force, and an empty key is a key.
  EXPECT_EQ(
      failure("configure_agent", {{"config", config_json(other.base_url(), "", "llama3:8b")}}),
      "Ollama returned status: 503 Service Unavailable");
  EXPECT_EQ(success("has_ollama_api_key"), true);
  const agent::OllamaConfig held = agent::agent_client().config->snapshot();
  // llama3:8b is outside the Mistral family, so the new configuration is normalised on its way in
  // and the fast model takes the default model's name.
  EXPECT_EQ(held.fast_model, "mistral-large-3:675b");
  // The key went to the key store and is not kept in the configuration held in memory.
  EXPECT_EQ(held.api_key, std::nullopt);
  EXPECT_EQ(held.timeout_secs, 30u);
  // The failed call did switch the server: the chat is answered by the second one.
  EXPECT_EQ(success("chat_with_agent", {{"message", "hi"}}), "from other");

  // A reset builds from the file again.
  EXPECT_EQ(success("reset_agent_client"),
            "Client and session reset. Now using base_url: " + ollama_.base_url() +
                ", model: mistral-large-3:675b");
  // The reset leaves no session behind, although the chat just before had been answered.
  EXPECT_TRUE(success("get_agent_session").is_null());
}

TEST_F(ModelCatalogue, ConfigureReadsItsArgumentAsTheRecordReaderDoes) {
  ollama_.script("GET", "/api/tags", {ScriptedReply::whole(200, R"({"models":[]})")});
  const std::string prefix = "invalid args `config` for command `configure_agent`: ";
  EXPECT_EQ(failure("configure_agent", ipc::Json::object()),
            prefix + "command configure_agent missing required key config");
  // The address is a required field, so leaving it out is refused by name.
  ipc::Json missing = config_json(ollama_.base_url(), nullptr);
  missing.erase("base_url");
  EXPECT_EQ(failure("configure_agent", {{"config", missing}}), prefix + "missing field `base_url`");
  // The key is optional: leaving the field out is accepted just as null is.
  ipc::Json no_key = config_json(ollama_.base_url(), nullptr);
  no_key.erase("api_key");
  EXPECT_TRUE(success("configure_agent", {{"config", no_key}})["connected"]);
  // The record may also come as an array, read by position: address, key, default, fast and deep
  // model, time-out. Changing the order of the fields would therefore change the meaning of such
  // calls.
  const ipc::Json as_array = {ollama_.base_url(),     nullptr,
                              "mistral-large-3:675b", "ministral:8b",
                              "mistral-large-3:675b", 30};
  EXPECT_TRUE(success("configure_agent", {{"config", as_array}})["connected"]);
}

TEST_F(ModelCatalogue, AKeyThatCannotBeStoredChangesNothing) {
  store_->fail_with(platform::credential_unreachable("locked"));
  // The key is stored before the configuration is replaced, so a failing store stops the command
  // while the old address is still in force. Each layer puts its own words in front of the store's
  // message, and the user sees the whole chain.
  const std::string text =
      failure("configure_agent", {{"config", config_json("http://127.0.0.1:9", "k")}});
  EXPECT_EQ(
      text,
      "Failed to store API key securely: Failed to create keyring entry: Failed to store key: "
      "Couldn't access platform secure storage: locked");
  // The store works again from here, so the check of the address reads the client's state without
  // the forced failure.
  store_->fail_with(std::nullopt);
  EXPECT_EQ(agent::agent_client().config->base_url(), ollama_.base_url());
}

TEST_F(ModelCatalogue, AnOllamaKeyGoesToTheModelListOnlyWhereItMayTravel) {
  ollama_.script("GET", "/api/tags", {ScriptedReply::whole(200, R"({"models":[]})")});
  store_key(KeyService::Ollama, "secret");
  success("get_agent_models");
  // The loopback server may receive the key, which travels as a bearer token.
  EXPECT_EQ(ollama_.requests().at(0).header("Authorization"), "Bearer secret");
  // A line break cannot stand in a header value. The key is refused before a request is made, so
  // the count stays at the one from the first call.
  store_key(KeyService::Ollama, "sec\nret");
  EXPECT_TRUE(failure("get_agent_models").starts_with("The stored Ollama API key is invalid"));
  EXPECT_EQ(ollama_.requests().size(), 1u);
}

}  // namespace
}  // namespace hx::test
