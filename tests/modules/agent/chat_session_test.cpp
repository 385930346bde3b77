// The chat session's three commands: the record a new session has, its replacement and removal,
// and the model it records from the provider configuration.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "agent_fixture.h"
#include "fakes/fixed_clock.h"
#include "modules/agent/chat_session.h"
#include "platform/time_text.h"
#include "support/json_keys.h"
#include "support/text_pattern.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using ipc::Json;

// Adjacent literals with no comma between them join into one element, so a comma added or dropped
// changes the number of lines. The first test pins that number at 28.
const std::vector<std::string> kPromptLines{
    "You are an AI Security Assistant for Halvorix Suite, a desktop cybersecurity application. "
    "Your role is to:",
    "",
    "1. **Analyze Security**: Help users understand security threats, vulnerabilities, and risks",
    "2. **Provide Recommendations**: Give actionable advice to improve system security",
    "3. **Explain Threats**: Break down complex security concepts in understandable terms",
    "4. **Assist with Scans**: Help interpret scan results and suggest remediation steps",
    "5. **Answer Questions**: Respond to security-related questions accurately",
    "6. **System Health Analysis**: When users ask you to scan or analyze directories/folders, you "
    "can use the scan_directory_for_analysis function to examine file systems and provide insights "
    "about PC health, security issues, and optimization opportunities",
    "",
    "Guidelines:",
    "- Be concise but thorough",
    "- Prioritize actionable advice",
    "- Warn about dangerous actions (NEVER suggest deleting critical system folders like System32, "
    "Windows, etc.)",
    "- Never encourage illegal activities",
    "- Explain technical terms when used",
    "- Consider the user's technical level",
    "- When analyzing directories, provide friendly, conversational insights about what you find",
    "- Focus on security, privacy, and system health concerns",
    "- If you detect suspicious files or potential threats, explain them clearly",
    "",
    "You have access to the following context about the user's system:",
    "- Operating System: Windows",
    "- Security modules: Malware Scanner, Firewall, Encryption, Vulnerability Scanner, Network "
    "Monitor",
    "- Directory scanning capabilities: You can analyze folders and provide health/security "
    "insights",
    "",
    "When a user asks you to scan, look at, or analyze a directory/folder/path, automatically use "
    "the "
    "scan_directory_for_analysis function and then provide a friendly, conversational analysis of "
    "the results.",
    "",
    "Always maintain a helpful, professional tone focused on cybersecurity."};

// A newline goes in front of each line except the first, so the 28 lines are joined by 27 newlines
// and the text ends without one.
std::string joined_prompt() {
  std::string out;
  for (std::size_t i = 0; i < kPromptLines.size(); ++i) out += (i ? "\n" : "") + kPromptLines[i];
  return out;
}

// A provider file only its owner can write.
void write_config(const fs::path& file, const std::string& text) {
  // The file must exist before chmod can narrow it to mode 0600, hence this order.
  write_file(file, text);
  ::chmod(file.c_str(), 0600);
}

// Started without a model, the tests below expect ministral:8b from this text although llama3
// stands first. The ministral entry has one more best_for value and gives a list of sizes, where
// llama3 gives a default size.
const std::string kCatalogue = R"({
  "ollama_cloud": {"enabled": true},
  "cloud_models": {
    "llama3": {"enabled": true, "best_for": ["general_purpose"], "default_size": "70b"},
    "ministral": {"enabled": true, "best_for": ["general_purpose", "efficient"], "sizes": ["3b", "8b"]}
  }})";

TEST_F(AgentCommands, ANewSessionHoldsTheSystemPromptAndAnEmptyContext) {
  // With no session started yet, reading it is a success with null, not a failure.
  EXPECT_EQ(success("get_agent_session"), nullptr);
  // The faked moment, in seconds since 1970, is 2026-03-04 05:06:07 UTC, which the created_at
  // check below spells out.
  ScopedFake<FixedClock> clock(platform::SystemTime(std::chrono::seconds(1'772'600'767)));
  const Json session = success("start_agent_session");

  // Two lists are compared, so a field in another place fails here just as a missing one does.
  EXPECT_EQ(keys_of(session),
            (std::vector<std::string>{"id", "created_at", "messages", "model", "context"}));
  EXPECT_TRUE(test::matches_pattern(session["id"].get<std::string>(), test::kUuidV4Pattern))
      << session["id"];
  EXPECT_EQ(session["created_at"], "2026-03-04T05:06:07+00:00");
  ASSERT_EQ(session["messages"].size(), 1u);
  EXPECT_EQ(keys_of(session["messages"][0]), (std::vector<std::string>{"role", "content"}));
  EXPECT_EQ(session["messages"][0]["role"], "system");
  EXPECT_EQ(kPromptLines.size(), 28u);
  EXPECT_EQ(session["messages"][0]["content"], joined_prompt());
  // The session's message and the constant are both held against this file's own copy of the
  // prompt, so a change to kSystemPrompt needs the same change in kPromptLines.
  EXPECT_EQ(std::string(agent::kSystemPrompt), joined_prompt());
  EXPECT_EQ(session["model"], "mistral-large-3:675b");
  // The compact text pins the difference between a value not known yet, written as null, and a
  // list with nothing in it, written as [].
  EXPECT_EQ(ipc::to_compact(session["context"]),
            R"({"security_score":null,"active_threats":[],"recent_scans":[],"system_info":null})");

  // Reading returns the stored record, with the same id and time. A session made afresh on reading
  // would differ in its id.
  EXPECT_EQ(success("get_agent_session"), session);
}

TEST_F(AgentCommands, TheCreationTimeShowsAFractionOnlyWhenThereIsOne) {
  ScopedFake<FixedClock> clock;
  // The fraction is written in groups of three digits, as many as the value needs: 120 ms gives
  // .120, 5 µs gives .000005 and 7 ns gives .000000007. A whole second, as in the test above,
  // gives no fraction at all.
  const std::vector<std::pair<std::chrono::nanoseconds, std::string>> cases{
      {std::chrono::milliseconds(120), "2026-03-04T05:06:07.120+00:00"},
      {std::chrono::microseconds(5), "2026-03-04T05:06:07.000005+00:00"},
      {std::chrono::nanoseconds(7), "2026-03-04T05:06:07.000000007+00:00"}};
  for (const auto& [fraction, text] : cases) {
    // The second is the same in each case, so the expected texts differ in their fraction alone.
    clock->set(platform::SystemTime(std::chrono::seconds(1'772'600'767)) + fraction);
    EXPECT_EQ(success("start_agent_session")["created_at"], text);
  }
}

TEST_F(AgentCommands, StartingAgainReplacesTheSessionAndClearingRemovesIt) {
  const Json first = success("start_agent_session");
  // No clear comes between the two starts, so it is the second start itself that has to push the
  // first session out.
  const Json second = success("start_agent_session", {{"model", "codestral:22b"}});
  EXPECT_NE(first["id"], second["id"]);
  const Json current = success("get_agent_session");
  EXPECT_EQ(current["id"], second["id"]);
  // The one message is the new system prompt; nothing is carried over from the replaced session.
  EXPECT_EQ(current["messages"].size(), 1u);
  EXPECT_EQ(current["model"], "codestral:22b");
  EXPECT_EQ(success("clear_agent_session"), nullptr);
  EXPECT_EQ(success("get_agent_session"), nullptr);
  // The slot is looked at directly as well, because the command's null alone would not show that
  // the optional behind it is empty.
  EXPECT_EQ(agent::current_agent_session(), std::nullopt);
}

TEST_F(AgentCommands, TheModelArgumentIsOptionalText) {
  // An explicit null counts as no argument, so the default model is taken.
  EXPECT_EQ(success("start_agent_session", {{"model", nullptr}})["model"], "mistral-large-3:675b");
  // A value of the wrong type is turned down while the arguments are read, and the text names the
  // argument, the command and the type found.
  EXPECT_EQ(failure("start_agent_session", {{"model", 5}}),
            "invalid args `model` for command `start_agent_session`: invalid type: integer `5`, "
            "expected a string");
}

TEST_F(AgentCommands, TheSessionsModelStaysInTheFamilyOfTheConfiguredDefault) {
  TempFolder config;
  write_config(config.path() / "ollama_cloud_config.json", kCatalogue);
  env_.set("HALVORIX_CONFIG_DIR", config.path().string());
  struct Case {
    Json args;
    std::string model;
  };
  // With ministral:8b as the configured default, asking for llama3:8b still records ministral:8b,
  // while codestral:22b is kept. Mixtral:8x22b is kept too, with its capital letter unchanged.
  const std::vector<Case> cases{{Json::object(), "ministral:8b"},
                                {{{"model", "llama3:8b"}}, "ministral:8b"},
                                {{{"model", "codestral:22b"}}, "codestral:22b"},
                                {{{"model", "Mixtral:8x22b"}}, "Mixtral:8x22b"}};
  for (const Case& c : cases) {
    // The arguments label the failing row, since the rows share one expectation.
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(success("start_agent_session", c.args)["model"], c.model);
  }
}

TEST_F(AgentCommands, AFileInTheCurrentFolderWithoutASectionBringsTheDefaults) {
  TempFolder config;
  write_config(config.path() / "ollama_cloud_config.json", kCatalogue);
  env_.set("HALVORIX_CONFIG_DIR", config.path().string());
  // Two files now exist. The one below the current folder is taken alone: it has no ollama_cloud
  // section and no models, so the built-in default results. Were the two merged, or the other one
  // read, the model would be ministral:8b.
  write_config(folder_.path() / "config" / "ollama_cloud_config.json", R"({"cloud_models":{}})");
  EXPECT_EQ(success("start_agent_session")["model"], "mistral-large-3:675b");
}

TEST_F(AgentCommands, ClearingTheSessionMakesTheNextOneReadTheFileAgain) {
  const fs::path file = folder_.path() / "config" / "ollama_cloud_config.json";
  write_config(file, kCatalogue);
  EXPECT_EQ(success("start_agent_session")["model"], "ministral:8b");

  // The new text names a single family, codestral, with default size 22b, so a fresh reading can
  // be told from the old one by the model alone.
  write_config(file, R"({"ollama_cloud":{"enabled":true},"cloud_models":{"codestral":)"
                     R"({"enabled":true,"best_for":["general_purpose"],"default_size":"22b"}}})");
  EXPECT_EQ(success("start_agent_session")["model"], "ministral:8b");  // the slot still holds it
  // Starting again replaces the session but not the configuration already read. This call drops
  // both, which is why the next start sees codestral:22b.
  success("clear_agent_session");
  EXPECT_EQ(success("start_agent_session")["model"], "codestral:22b");
}

}  // namespace
}  // namespace hx::test
