// analyze_security and get_security_recommendations through the real dispatcher, answered by the
// Ollama stand-in named by the provider file or by the Mistral stand-in while a Mistral key is
// stored.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_fixture.h"

namespace hx::test {
namespace {

using agent::KeyService;

// A deep model of its own, so that the request shows which model was asked.
const std::string kModels =
    R"(},"cloud_models":{"ministral":{"enabled":true,"best_for":["general_purpose"],"default_size":"8b"},)"
    R"("codestral":{"enabled":true,"best_for":["threat_analysis"],"sizes":["22b"]})";

// The content becomes a JSON string inside the completion, so dump() escapes its quotes and line
// breaks. An analysis passed here is therefore JSON within JSON, and the command has to decode it
// twice.
std::string mistral_completion(const std::string& content) {
  return ipc::Json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}
      .dump();
}

class SecurityAnalysis : public AgentChat {
 protected:
  // kModels begins by closing an object and leaves "cloud_models" open at its end, so it is valid
  // only at the place where provider() puts it inside its own text. Changing its outer braces
  // breaks the whole provider file.
  SecurityAnalysis() { provider(ollama_.base_url(), 30, kModels); }
};

TEST_F(SecurityAnalysis, TheDeepModelIsAskedAndItsJsonAnswered) {
  // The raw string keeps its backslashes, so the text is already escaped as the inside of a JSON
  // string. Once decoded it is a fenced analysis with real line breaks and a surplus key "x".
  ollama_.script(
      "POST", "/api/chat",
      {ollama_reply(R"(```json\n{\"summary\":\"S\",\"risk_level\":\"high\",)"
                    R"(\"recommendations\":[\"r\"],\"threats_detected\":[],\"x\":1}\n```)")});
  const ipc::Json analysis = success("analyze_security", {{"context", "ctx"}});
  // Comparing the dumped text pins the order of the keys as well as their values, and shows that
  // "x" was dropped.
  EXPECT_EQ(analysis.dump(),
            R"({"summary":"S","risk_level":"high","recommendations":["r"],"threats_detected":[]})");
  const ipc::Json sent = sent_body(ollama_.requests().at(0));
  // The name is put together from the model listed for "threat_analysis" and its only size:
  // "codestral" and "22b" give "codestral:22b".
  EXPECT_EQ(sent["model"], "codestral:22b");
  // The raw body is searched because parsing would hide how the number was written; a float
  // widened to double would not read 0.3.
  EXPECT_NE(ollama_.requests().at(0).body.find(R"("options":{"temperature":0.3,)"),
            std::string::npos);
  ASSERT_EQ(sent["messages"].size(), 2u);
  EXPECT_EQ(
      sent["messages"][0],
      (ipc::Json{{"role", "system"},
                 {"content", "You are a cybersecurity expert. Always respond with valid JSON."}}));
  EXPECT_NE(sent["messages"][1]["content"].get<std::string>().find("\nContext:\nctx\n\n"),
            std::string::npos);
  // The session is not touched.
  EXPECT_EQ(success("get_agent_session"), nullptr);
}

TEST_F(SecurityAnalysis, AReplyThatIsNoAnalysisFailsWithItAndCompletionFailuresPassUnchanged) {
  // The words in front of the fence are enough to make this no analysis, even though a fenced
  // object follows.
  ollama_.script("POST", "/api/chat", {ollama_reply("Sure! ```json {} ```")});
  EXPECT_EQ(failure("analyze_security", {{"context", "c"}}),
            "Failed to parse AI response. Raw response: Sure! ```json {} ```");
  // This one scripted reply has to serve both calls below, which must fail with the same text.
  ollama_.script("POST", "/api/chat", {ScriptedReply::whole(503, "down", "text/plain")});
  const std::string completion_failure = failure("get_security_recommendations");
  EXPECT_EQ(completion_failure, "Chat failed (503 Service Unavailable): down");
  EXPECT_EQ(failure("analyze_security", {{"context", "c"}}), completion_failure);
  EXPECT_TRUE(failure("analyze_security", {{"context", 5}}).starts_with("invalid args"));
}

TEST_F(SecurityAnalysis, MistralAnswersWithItsOwnModelIdsAndTheRecommendationsAreRead) {
  store_key(KeyService::Mistral, "mk");
  // The replies are handed out in order, so the analysis has to be requested before the
  // recommendations. The second holds no "[", which sends it through the line-by-line reading,
  // where "1. " and the Arabic-Indic digit with its dash are both stripped.
  mistral_.script("POST", "/v1/chat/completions",
                  {ScriptedReply::whole(
                       200, mistral_completion(R"({"summary":"S","risk_level":"low",)"
                                               R"("recommendations":[],"threats_detected":[]})")),
                   ScriptedReply::whole(200, mistral_completion("1. Patch\n\u0663- Back up\n"))});
  EXPECT_EQ(success("analyze_security", {{"context", "c"}})["risk_level"], "low");
  EXPECT_EQ(success("get_security_recommendations"), (ipc::Json{"Patch", "Back up"}));
  const auto sent = mistral_.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent_body(sent[0])["model"], "codestral-latest");
  EXPECT_NE(sent[0].body.find(R"("temperature":0.3,)"), std::string::npos);
  EXPECT_EQ(sent_body(sent[1])["model"], "ministral-8b-latest");  // the default model
  EXPECT_NE(sent[1].body.find(R"("temperature":0.5,)"), std::string::npos);
  EXPECT_EQ(sent_body(sent[1])["messages"][1]["content"],
            "Provide 5 practical security recommendations for a typical Windows user. Be specific "
            "and actionable. Format as a JSON array of strings.");
  EXPECT_TRUE(ollama_.requests().empty());
}

}  // namespace
}  // namespace hx::test
