// chat_with_agent through the real dispatcher against loopback Ollama and Mistral stand-ins: the
// bodies sent, the keys they carry, the fallback from Mistral to Ollama, the failure texts and
// the folder intent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_fixture.h"
#include "modules/agent/chat_session.h"
#include "modules/agent/folder_intent.h"
#include "modules/agent/model_reply.h"
#include "platform/windows_path.h"
#include "support/json_keys.h"
#include "vision_images.h"

namespace hx::test {
namespace {

using namespace std::chrono_literals;
using agent::KeyService;

// Names no model, so a turn with it uses the session's model, or the default one when it starts
// the session.
const ipc::Json kHello = {{"message", "hello"}};

// Adds nothing to AgentChat except the suite's name. In these tests a turn goes to ollama_ unless
// a Mistral key is stored; then mistral_ is asked first, and Ollama takes over if that attempt
// fails.
class ChatCompletion : public AgentChat {};

// Checks the same turn from both ends: the bytes that reach the server and the messages the
// session holds afterwards.
TEST_F(ChatCompletion, AnOllamaTurnSendsTheCompactBodyAndRecordsBothSides) {
  ollama_.script("POST", "/api/chat", {ollama_reply("Hi there")});
  EXPECT_EQ(success("chat_with_agent", kHello), "Hi there");
  auto requests = ollama_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/chat");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  // With no key configured the header is absent, not sent with an empty value.
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
  const std::string& body = requests[0].body;
  // The start and the end of the raw body are compared so that key order is pinned without
  // repeating the long system prompt between them.
  EXPECT_TRUE(body.starts_with(R"({"model":"mistral-large-3:675b","messages":[{"role":"system",)"))
      << body;
  EXPECT_TRUE(body.ends_with(
      R"({"role":"user","content":"hello"}],"stream":false,"options":{"temperature":0.7,"num_predict":4096}})"))
      << body;
  // Looks for a space from "stream" onward only, since the message texts before it hold spaces of
  // their own.
  EXPECT_EQ(body.find(' ', body.find("\"stream\"")), std::string::npos);

  const ipc::Json session = success("get_agent_session");
  // The system prompt at index 0, then the question and the reply.
  ASSERT_EQ(session["messages"].size(), 3u);
  EXPECT_EQ(session["messages"][1], (ipc::Json{{"role", "user"}, {"content", "hello"}}));
  EXPECT_EQ(session["messages"][2], (ipc::Json{{"role", "assistant"}, {"content", "Hi there"}}));
}

// The configuration file holds a key in each case; what varies is whether the credential store has
// an entry and what it contains.
TEST_F(ChatCompletion, TheOllamaKeyComesFromTheStoreEvenEmptyElseFromTheFile) {
  struct Case {
    std::optional<std::string> stored;
    std::optional<std::string> authorization;
  };
  // An empty stored key counts as an entry: it overrides the file's key and the request goes
  // without the header. Treating empty like absent would send "from-file" in the third case.
  const std::vector<Case> cases = {
      {std::nullopt, "Bearer from-file"},
      {"from-store", "Bearer from-store"},
      {"", std::nullopt},
  };
  ollama_.script("POST", "/api/chat", {ollama_reply("ok")});
  for (const auto& c : cases) {
    // Configures the provider anew with the file key; the entry left by the case before is then
    // deleted, so the first rule can be seen.
    provider(ollama_.base_url(), 30, R"(,"api_key":"from-file")");
    (void)agent::secret_delete(agent::entry_name(KeyService::Ollama));
    if (c.stored) store_key(KeyService::Ollama, *c.stored);
    // Drops the requests of the case before, so the count below covers this turn alone.
    ollama_.clear();
    ollama_.script("POST", "/api/chat", {ollama_reply("ok")});
    EXPECT_EQ(success("chat_with_agent", kHello), "ok");
    ASSERT_EQ(ollama_.requests().size(), 1u);
    EXPECT_EQ(ollama_.requests()[0].header("Authorization"), c.authorization)
        << c.stored.value_or("(none stored)");
  }
}

// Covers an error status with and without a known reason phrase, then a 200 whose body is JSON of
// the wrong shape or not JSON.
TEST_F(ChatCompletion, OllamaFailuresAnswerTheirTexts) {
  struct Case {
    ScriptedReply reply;
    std::string failure;
  };
  // A 200 reply without `done` is a failure even though it holds a complete message. For the body
  // that is not JSON, the table gives just the fixed start of the text.
  const std::vector<Case> cases = {
      {ScriptedReply::whole(404, "model not found", "text/plain"),
       "Chat failed (404 Not Found): model not found"},
      {ScriptedReply::whole(599, "odd", "text/plain"),
       "Chat failed (599 <unknown status code>): odd"},
      {ScriptedReply::whole(200, R"({"model":"m","message":{"role":"assistant","content":"x"}})"),
       "error decoding response body: missing field `done`"},
      {ScriptedReply::whole(200, "not json"), "error decoding response body: "},
  };
  for (const auto& c : cases) {
    ollama_.script("POST", "/api/chat", {c.reply});
    const std::string text = failure("chat_with_agent", kHello);
    // Compared by prefix because the decoder's own details may follow.
    EXPECT_TRUE(text.starts_with(c.failure)) << text;
  }
  // Nothing listens on the refused port, so the turn fails at the connection, before there is a
  // status or a body.
  provider("http://127.0.0.1:" + std::to_string(refused_port()), 30);
  // The wording of a refused connection is left open; it just has to say something.
  EXPECT_FALSE(failure("chat_with_agent", kHello).empty());
  // The user's texts stay in the session without replies.
  const ipc::Json session = success("get_agent_session");
  ASSERT_GE(session["messages"].size(), 2u);
  EXPECT_EQ(session["messages"].back()["role"], "user");
}

// A stored key is enough to change the service; the provider settings stay as they were.
TEST_F(ChatCompletion, AMistralKeyTakesTheTurnToMistral) {
  store_key(KeyService::Mistral, "mk-1");
  // One scripted reply serves both turns below. Its fields beyond the message, such as the usage
  // figures, are accepted and do not show in the answer.
  mistral_.script(
      "POST", "/v1/chat/completions",
      {ScriptedReply::whole(200, R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant",)"
                                 R"("content":"From Mistral"},"finish_reason":"stop"}],)"
                                 R"("usage":{"prompt_tokens":3,"completion_tokens":5}})")});
  // The Ollama-style name "ministral:8b" is translated to Mistral's "ministral-8b-latest" before
  // it is sent.
  EXPECT_EQ(success("chat_with_agent", {{"message", "hi"}, {"model", "ministral:8b"}}),
            "From Mistral");
  // Gives no model, so it shows what the session remembers from the turn before.
  EXPECT_EQ(success("chat_with_agent", kHello), "From Mistral");
  auto requests = mistral_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer mk-1");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  const ipc::Json first = sent_body(requests[0]);
  // The body differs from Ollama's: the temperature stands at the top level instead of under
  // "options", and the reply limit is called max_tokens instead of num_predict.
  EXPECT_EQ(keys_of(first),
            (std::vector<std::string>{"model", "messages", "temperature", "max_tokens", "stream"}));
  EXPECT_EQ(first["model"], "ministral-8b-latest");
  EXPECT_NE(requests[0].body.find(R"("temperature":0.7,"max_tokens":4096,"stream":false})"),
            std::string::npos)
      << requests[0].body;
  // The session was made by the first turn with its model; the second turn uses that model.
  EXPECT_EQ(sent_body(requests[1])["model"], "ministral-8b-latest");
  EXPECT_TRUE(ollama_.requests().empty());
}

// A 200 with no choices is a success with empty text, so it does not set off the fallback that a
// failure would.
TEST_F(ChatCompletion, AMistralAnswerWithoutChoicesIsAnEmptyReply) {
  store_key(KeyService::Mistral, "mk");
  mistral_.script("POST", "/v1/chat/completions", {ScriptedReply::whole(200, R"({"object":"x"})")});
  EXPECT_EQ(success("chat_with_agent", kHello), "");
  EXPECT_TRUE(ollama_.requests().empty());
}

// The second service has to see the same conversation as the first: a turn that changes service
// must not lose or repeat the user's message.
TEST_F(ChatCompletion, AFailedMistralAttemptSendsTheSameMessagesToOllama) {
  store_key(KeyService::Mistral, "mk");
  mistral_.script("POST", "/v1/chat/completions",
                  {ScriptedReply::whole(401, R"({"message":"Unauthorized"})")});
  // Used in order: the first turn's fallback succeeds, the second turn's fails.
  ollama_.script("POST", "/api/chat",
                 {ollama_reply("from ollama"), ScriptedReply::whole(500, "down")});
  EXPECT_EQ(success("chat_with_agent", kHello), "from ollama");
  // Counted before the second turn, which sends one more request to each server.
  ASSERT_EQ(mistral_.requests().size(), 1u);
  ASSERT_EQ(ollama_.requests().size(), 1u);
  EXPECT_EQ(sent_body(ollama_.requests()[0])["messages"],
            sent_body(mistral_.requests()[0])["messages"]);
  // When Ollama fails too, the answer names both reasons.
  EXPECT_EQ(failure("chat_with_agent", kHello),
            R"(Mistral: Chat failed (401 Unauthorized): {"message":"Unauthorized"}; )"
            "Ollama: Chat failed (500 Internal Server Error): down");
}

// Varies how Mistral fails, by status and by an unreadable body, and checks that the combined text
// keeps both reasons in the order the services were tried.
TEST_F(ChatCompletion, WhenBothServicesFailTheAnswerNamesBothReasons) {
  struct Case {
    ScriptedReply mistral;
    ScriptedReply ollama;
    std::string mistral_reason;  // the text after "Mistral: " begins with it
    std::string ollama_reason;   // the whole text after "; Ollama: "
  };
  const std::vector<Case> cases = {
      {ScriptedReply::whole(503, "busy", "text/plain"),
       ScriptedReply::whole(404, "model not found", "text/plain"),
       "Chat failed (503 Service Unavailable): busy",
       "Chat failed (404 Not Found): model not found"},
      {ScriptedReply::whole(200, "not json"), ScriptedReply::whole(500, "down", "text/plain"),
       "error decoding response body: ", "Chat failed (500 Internal Server Error): down"},
  };
  store_key(KeyService::Mistral, "mk");
  for (const auto& c : cases) {
    mistral_.script("POST", "/v1/chat/completions", {c.mistral});
    ollama_.script("POST", "/api/chat", {c.ollama});
    const std::string text = failure("chat_with_agent", kHello);
    // The start and the end are checked separately because decoder details may stand between them.
    EXPECT_TRUE(text.starts_with("Mistral: " + c.mistral_reason)) << text;
    EXPECT_TRUE(text.ends_with("; Ollama: " + c.ollama_reason)) << text;
  }
  // A Mistral service nobody answers at is a reason like any other, and it is not empty.
  env_.set("HALVORIX_MISTRAL_API_BASE",
           "http://127.0.0.1:" + std::to_string(refused_port()) + "/v1");
  const std::string text = failure("chat_with_agent", kHello);
  // Ollama still answers with the 500 reply of the last case, so the end of the text is known and
  // what remains belongs to Mistral.
  const std::string ollama = "; Ollama: Chat failed (500 Internal Server Error): down";
  EXPECT_TRUE(text.starts_with("Mistral: ")) << text;
  EXPECT_TRUE(text.ends_with(ollama)) << text;
  // Longer than the two fixed parts together, which means the reason between them is not empty.
  EXPECT_GT(text.size(), std::string("Mistral: ").size() + ollama.size()) << text;
}

// Calls the detector directly, without a server or a disk: it works on the text alone, so these
// folders need not exist.
TEST_F(ChatCompletion, TheFolderIntentFindsTheFoldersMessagesName) {
  const std::optional<std::string> profile = "/home/me";
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"scan C:\\Users\\me\\Downloads", "C:\\Users\\me\\Downloads"},
      {"scan c:\\temp", std::nullopt},
      {"look at E:\\data", std::nullopt},
      {"look at the folder E:\\data", "E:\\data"},
      {"scan 'C:\\My Files'", "C:\\My"},
      {"please check system32", "C:\\Windows\\System32"},
      {"check the system32 folder", "C:\\Windows\\System32"},
      {"check the SYSTEM32, folder", "C:\\Windows\\System32"},
      {"analyze my documents folder", "/home/me/Documents"},
      {"ANALYZE MY DOWNLOADS DIRECTORY", "/home/me/Downloads"},
      {"inspect the desktop path", "/home/me/Desktop"},
      {"analyze my documents", std::nullopt},
      {"scan my computer", std::nullopt},
      {"check my pc", std::nullopt},
      {"what is a firewall?", std::nullopt},
      {"scan\u00a0the\u2003folder\u3000D:\\x", "D:\\x"},
      {"INSPECT the path \"F:\\a,b\",", "F:\\a,b"},
      {"chec\u212a the folder C:\\k", "C:\\k"},  // the Kelvin sign lower-cases to k
  };
  for (const auto& [message, folder] : cases)
    EXPECT_EQ(agent::detect_folder_intent(message, profile), folder) << message;
  // Without a profile folder there is nothing to put before Documents, so the phrase gives no
  // folder.
  EXPECT_EQ(agent::detect_folder_intent("analyze my documents folder", std::nullopt), std::nullopt);
}

// A scan that fails does not fail the turn: the model gets the message with a note that holds the
// reason.
TEST_F(ChatCompletion, AFolderRequestSendsTheAnalysisOrTheReasonThereIsNone) {
  TempFolder profile;
  write_file(profile.path() / "Documents" / "setup.exe", "xx");
  // The personal folders are looked up below USERPROFILE, so this points "my documents" at the
  // temporary folder.
  env_.set("USERPROFILE", profile.path().string());
  ollama_.script("POST", "/api/chat", {ollama_reply("ok")});

  success("chat_with_agent", {{"message", "look at the folder C:\\Nope\\x"}});
  success("chat_with_agent", {{"message", "analyze my documents folder"}});
  auto requests = ollama_.requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string note = sent_body(requests[0])["messages"].back()["content"];
  // The note follows the typed message after a blank line, so the model still reads the request in
  // the user's own words.
  EXPECT_EQ(note,
            "look at the folder C:\\Nope\\x\n\n[Note: Attempted to scan directory but encountered "
            "error: Directory does not exist: C:\\Nope\\x]");
  const std::string analysis = sent_body(requests[1])["messages"].back()["content"];
  // Joined with a forward slash, because the profile here is a host path and not one on the
  // emulated drive.
  const std::string folder = profile.path().string() + "/Documents";
  // The analysis is embedded as JSON text within the message, so its quotes are plain again once
  // the request body has been parsed.
  EXPECT_TRUE(analysis.starts_with("analyze my documents folder\n\n[Directory Scan Results for " +
                                   folder + "]\n{\"path\":\""))
      << analysis;
  EXPECT_NE(analysis.find("\"total_files\":1,"), std::string::npos);
  EXPECT_TRUE(analysis.ends_with(
      "}\n\nPlease analyze these scan results and provide insights about PC health, security, and "
      "any recommendations."));
  // The session keeps the text that was sent, not the message as typed.
  const ipc::Json session = success("get_agent_session");
  // Index 3 is the second question, after the system prompt and the first turn's two messages.
  EXPECT_EQ(session["messages"][3]["content"], analysis);
}

// Folder phrases that name a drive or the system folder are looked for on the emulated Windows
// host's drives: drive C: is its folder, and no other drive exists.
TEST_F(ChatCompletion, DriveAndSystemFolderPhrasesResolveOnTheEmulatedHostsDrives) {
  // Stands for the root of drive C:. It is declared before the guard below, so it outlives it.
  TempFolder drive;
  write_file(drive.path() / "Windows" / "System32" / "kernel32.dll", "dll");
  write_file(drive.path() / "Users" / "me" / "Downloads" / "setup.exe", "exe");
  write_file(drive.path() / "boot.ini", "ini");
  // The setting outlives this test's objects, so it has to be undone before another test resolves
  // a path.
  platform::set_drive_c_folder(drive.path());
  // Resets drive C: in its destructor, which also runs when an ASSERT leaves the test early. Being
  // declared after the folder, it is destroyed first, so the drive does not point at a folder that
  // is gone.
  struct Unset {
    ~Unset() { platform::set_drive_c_folder({}); }
  } unset;
  // An empty failure marks a case whose scan succeeds; folder and file are read only for those.
  struct Case {
    std::string message;
    std::string folder;
    std::string file;  // the one file the analysis lists, by its Windows path
    std::string failure;
  };
  // The failures differ in their texts. A drive that does not exist is named in brackets, while a
  // missing folder on C: is not explained further. A file gives "not a directory", and a path that
  // climbs above the drive's root with ".." is answered as missing and does not reach the host's
  // own etc folder.
  const std::vector<Case> cases = {
      {"scan C:\\Windows\\System32", "C:\\Windows\\System32", "C:\\Windows\\System32\\kernel32.dll",
       ""},
      {"please check system32", "C:\\Windows\\System32", "C:\\Windows\\System32\\kernel32.dll", ""},
      {"analyse the system32 folder", "C:\\Windows\\System32",
       "C:\\Windows\\System32\\kernel32.dll", ""},
      {"look at the folder C:\\Users\\me\\Downloads", "C:\\Users\\me\\Downloads",
       "C:\\Users\\me\\Downloads\\setup.exe", ""},
      {"analyse D:\\data", "", "",
       "Directory does not exist: D:\\data (the emulated Windows host has no drive D:)"},
      {"look at the folder E:\\data", "", "",
       "Directory does not exist: E:\\data (the emulated Windows host has no drive E:)"},
      {"scan C:\\Missing", "", "", "Directory does not exist: C:\\Missing"},
      {"scan C:\\boot.ini", "", "", "Path is not a directory: C:\\boot.ini"},
      {"scan C:\\Windows\\..\\..\\etc", "", "",
       "Directory does not exist: C:\\Windows\\..\\..\\etc"},
  };
  ollama_.script("POST", "/api/chat", {ollama_reply("ok")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ollama_.clear();
    ollama_.script("POST", "/api/chat", {ollama_reply("ok")});
    // The turn answers "ok" even when the scan fails; the difference shows only in the message
    // that was sent.
    EXPECT_EQ(success("chat_with_agent", {{"message", c.message}}), "ok");
    ASSERT_EQ(ollama_.requests().size(), 1u);
    // The session goes on from case to case, so earlier messages are sent too; the last one
    // belongs to this case.
    const std::string sent = sent_body(ollama_.requests()[0])["messages"].back()["content"];
    if (!c.failure.empty()) {
      EXPECT_EQ(sent, c.message + "\n\n[Note: Attempted to scan directory but encountered error: " +
                          c.failure + "]");
      continue;
    }
    const std::string head = c.message + "\n\n[Directory Scan Results for " + c.folder + "]\n";
    ASSERT_TRUE(sent.starts_with(head)) << sent;
    // Cuts out the JSON between the heading and the closing request, which starts after a blank
    // line. Both ends must go, because the parser accepts no text after the object.
    const ipc::Json analysis = ipc::Json::parse(
        sent.substr(head.size(), sent.find("\n\nPlease analyze", head.size()) - head.size()));
    EXPECT_EQ(analysis["path"], c.folder);
    // Each folder that is scanned successfully holds exactly one file, so the count shows that the
    // right folder was read.
    EXPECT_EQ(analysis["total_files"], 1);
    ASSERT_EQ(analysis["largest_files"].size(), 1u);
    // The file is listed by its Windows path; the temporary folder behind the drive must not show
    // through.
    EXPECT_EQ(analysis["largest_files"][0]["path"], c.file);
  }
  // The command that a page calls reads the same drives.
  const ipc::Json scanned =
      success("scan_directory_for_analysis", {{"path", "C:\\Windows\\System32"}});
  // Uses the command without a chat turn, so the path passes no phrase detection and the result
  // comes back as an object.
  EXPECT_EQ(scanned["largest_files"][0]["path"], "C:\\Windows\\System32\\kernel32.dll");
  EXPECT_EQ(scanned["health_issues"][0]["category"], "Security") << "the system folder notice";
}

// Every reply a model sends is cut off past 4 MiB where its bytes arrive, whichever command asked
// and however the body came (whole, streamed, or as the body of a failure); nothing of it stays.
TEST_F(ChatCompletion, AReplyOverTheLimitFailsAndIsNotKept) {
  // One byte more than the limit in the text alone; the JSON around it adds to the total.
  const std::string too_long(agent::kMaxModelReply + 1, 'a');
  const std::string reply_text(agent::kReplyTooLarge);
  std::vector<BodyStep> ollama_pieces;
  std::vector<BodyStep> mistral_pieces;
  const std::string piece(64 * 1024, 'b');
  // Runs while the sum is at or below the limit, so it sends one piece beyond it: with 4 MiB and
  // 64 KiB pieces that is 65 pieces. Each piece is small by itself, so only a running total can
  // notice the excess.
  for (std::size_t sent = 0; sent <= agent::kMaxModelReply; sent += piece.size()) {
    // Every line says "done":false, so the stream has no regular end and the failure has to come
    // from the size.
    ollama_pieces.push_back(BodyStep::send(R"({"message":{"content":")" + piece +
                                           R"("},"done":false})"
                                           "\n"));
    mistral_pieces.push_back(
        BodyStep::send(R"(data: {"choices":[{"delta":{"content":")" + piece + "\"}}]}\n\n"));
  }
  // The server is held by reference, which ties the table to this test's fixture.
  struct Case {
    std::string command;
    ipc::Json args;
    bool mistral_key;
    ScriptedHttpServer& server;
    std::string path;
    ScriptedReply reply;
    std::string failure;
  };
  const ipc::Json image = {{"imageBase64", png_base64()}};
  // For the 500 reply the limit's text stands where the body would be, after the status. The
  // Mistral chat stream expects the bare text, not the combined "Mistral: ...; Ollama: ..." form
  // that a failed fallback gives.
  const std::vector<Case> cases = {
      {"chat_with_agent", kHello, false, ollama_, "/api/chat", ollama_reply(too_long), reply_text},
      {"chat_with_agent", kHello, false, ollama_, "/api/chat",
       ScriptedReply::whole(500, too_long, "text/plain"),
       "Chat failed (500 Internal Server Error): " + reply_text},
      {"chat_with_agent_stream", kHello, false, ollama_, "/api/chat",
       ScriptedReply::pieces(ollama_pieces, "application/x-ndjson"), reply_text},
      {"chat_with_agent_stream", kHello, true, mistral_, "/v1/chat/completions",
       ScriptedReply::pieces(mistral_pieces, "text/event-stream"), reply_text},
      {"analyze_security",
       {{"context", "c"}},
       false,
       ollama_,
       "/api/chat",
       ollama_reply(too_long),
       reply_text},
      {"analyze_image_with_pixtral", image, true, mistral_, "/v1/chat/completions",
       ScriptedReply::pieces(mistral_pieces, "text/event-stream"), reply_text},
      {"generate_investigation_dossier", image, true, mistral_, "/v1/chat/completions",
       ScriptedReply::whole(200, R"({"choices":[{"message":{"content":")" + too_long + "\"}}]}"),
       reply_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.path);
    (void)agent::secret_delete(agent::entry_name(KeyService::Mistral));
    // The key decides where a chat turn goes. It is deleted before each case, so a key left by a
    // Mistral case cannot pull a later Ollama case to the wrong server.
    if (c.mistral_key) store_key(KeyService::Mistral, "mk");
    // Starts without a session, so what is found below was put there by this case.
    agent::clear_agent_session();
    ollama_.clear();
    mistral_.clear();
    c.server.script("POST", c.path, {c.reply});
    EXPECT_EQ(failure(c.command, c.args), c.failure);
    // One request: a reply that is too long is not asked for again.
    EXPECT_EQ(c.server.requests().size(), 1u);
    const ipc::Json session = success("get_agent_session");
    // A null session means the command keeps no conversation, so there is nothing to check.
    if (session.is_null()) continue;
    // The question may stay, as after other failures, but no part of the reply may be there as an
    // assistant message.
    for (const auto& message : session["messages"]) EXPECT_NE(message["role"], "assistant");
  }
}

// The session keeps the system prompt and the newest turns within 1 MiB of text, so a long
// conversation, or one large reply, is not sent again with every later message.
TEST_F(ChatCompletion, ALongConversationSendsTheSystemPromptAndTheNewestTurnsWithinTheCap) {
  // Three answers of 300 KiB come to 900 KiB and fit in 1 MiB; a fourth makes 1200 KiB and does
  // not. Six turns therefore force the oldest out.
  const std::string answer(300 * 1024, 'r');
  const std::string large(2 * 1024 * 1024, 'L');
  ollama_.script("POST", "/api/chat", {ollama_reply(answer)});
  for (int turn = 0; turn < 6; ++turn)
    EXPECT_EQ(success("chat_with_agent", {{"message", "turn " + std::to_string(turn)}}), answer);
  // Adds up the message texts from index 1, which leaves out the system prompt. without_last
  // leaves out newest messages; adding it to i instead of subtracting it from the size avoids an
  // unsigned wrap on a short list.
  auto history_bytes = [](const ipc::Json& messages, std::size_t without_last) {
    std::size_t bytes = 0;
    for (std::size_t i = 1; i + without_last < messages.size(); ++i)
      bytes += messages[i]["content"].get<std::string>().size();
    return bytes;
  };
  // The sixth request, which carries what was kept of the first five turns plus the new question.
  const ipc::Json last = sent_body(ollama_.requests().back())["messages"];
  EXPECT_EQ(last[0], (ipc::Json{{"role", "system"}, {"content", agent::kSystemPrompt}}));
  EXPECT_EQ(last.back()["content"], "turn 5");
  // Turns are dropped as pairs of question and answer, so the history does not open with an answer
  // whose question is gone.
  EXPECT_EQ(last[1]["role"], "user") << "the history begins with a question";
  // The question being asked is left out of the sum, since it is not history yet.
  EXPECT_LE(history_bytes(last, 1), agent::kMaxSessionHistory);
  EXPECT_EQ(last[last.size() - 2]["content"], answer) << "the newest turn is kept";
  // Untrimmed, the request would hold 12 messages: the system prompt, five turns of two messages,
  // and the new question.
  EXPECT_LT(last.size(), 12u) << "the oldest turns are gone";
  // The extra 64 KiB leaves room for the system prompt, the new question and the JSON around the
  // texts.
  EXPECT_LT(ollama_.requests().back().body.size(), agent::kMaxSessionHistory + 64 * 1024);

  // A reply over the cap (and within the reply limit) is answered and then not kept.
  ollama_.clear();
  // Two replies used in order: the large one of 2 MiB lies between the 1 MiB session cap and the 4
  // MiB reply limit.
  ollama_.script("POST", "/api/chat", {ollama_reply(large), ollama_reply("short")});
  // The caller still gets the full text; the cap applies to what is kept, not to what is answered.
  EXPECT_EQ(success("chat_with_agent", {{"message", "big"}}), large);
  EXPECT_EQ(success("chat_with_agent", {{"message", "next"}}), "short");
  const std::string next = ollama_.requests().back().body;
  // The first 1024 characters are enough to find it, because the earlier answers consist of
  // another letter.
  EXPECT_EQ(next.find(large.substr(0, 1024)), std::string::npos) << "the large reply is not sent";
  const ipc::Json session = success("get_agent_session");
  EXPECT_EQ(session["messages"][0]["content"], agent::kSystemPrompt);
  // Nothing is left out here, as the finished turn is now part of the history.
  EXPECT_LE(history_bytes(session["messages"], 0), agent::kMaxSessionHistory);
  EXPECT_EQ(session["messages"].back()["content"], "short");
}

// The texts an assistant command keeps (in the session, the credential store or the provider
// configuration) are bounded where the dispatcher reads them; the error names the key.
TEST_F(ChatCompletion, TheTextsTheCommandsKeepAreBounded) {
  // Exactly at the limit: this length is accepted, and the cases below add one character to be
  // refused. The same holds for the message text.
  const std::string name_at(4096, 'n');
  const std::string message_at(65536, 'm');
  ollama_.script("POST", "/api/chat", {ollama_reply("ok")});
  EXPECT_EQ(success("chat_with_agent", {{"message", message_at}}), "ok");
  EXPECT_TRUE(success("start_agent_session", {{"model", name_at}}).is_object());
  // Forgets the accepted turn, so the check for no requests at the end speaks for the refused
  // ones.
  ollama_.clear();
  struct Case {
    std::string command;
    ipc::Json args;
    std::string key;
    std::string reason;
  };
  // The base address is one byte too long while the other fields are valid, so the refusal can
  // come from nothing else.
  ipc::Json config = {{"base_url", name_at + "x"}, {"api_key", nullptr}, {"default_model", "m"},
                      {"fast_model", "m"},         {"deep_model", "m"},  {"timeout_secs", 30}};
  // For configure_agent the error names the argument "config", not the field inside it that is too
  // long.
  const std::vector<Case> cases = {
      {"chat_with_agent", {{"message", message_at + "m"}}, "message", "longer than 65536 bytes"},
      {"chat_with_agent_stream",
       {{"message", message_at + "m"}},
       "message",
       "longer than 65536 bytes"},
      {"chat_with_agent",
       {{"message", "hi"}, {"model", name_at + "n"}},
       "model",
       "longer than 4096 bytes"},
      {"start_agent_session", {{"model", name_at + "n"}}, "model", "longer than 4096 bytes"},
      {"store_ollama_api_key", {{"apiKey", name_at + "k"}}, "apiKey", "longer than 4096 bytes"},
      {"configure_agent", {{"config", config}}, "config", "longer than 4096 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string text = failure(c.command, c.args);
    // The error starts with the key and the command, the same form as for a missing or mistyped
    // argument.
    EXPECT_TRUE(text.starts_with("invalid args `" + c.key + "` for command `" + c.command + "`"))
        << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
  }
  // Refused arguments stop the command before it acts: no request went out and no key was stored.
  EXPECT_TRUE(ollama_.requests().empty());
  EXPECT_FALSE(success("has_ollama_api_key").get<bool>());
}

TEST_F(ChatCompletion, AKeyTravelsOnlyOverHttpsOrToThisMachine) {
  // The rule depends on the address, so the loopback cannot play the other machine. A host with no
  // other address skips the test.
  auto address = non_loopback_address();
  if (!address) GTEST_SKIP() << "this machine has no address beside the loopback";
  ScriptedHttpServer remote({*address, false});
  ASSERT_TRUE(remote.listening());
  remote.script("POST", "/api/chat", {ollama_reply("remote")});
  // Scripted although no request should arrive: if the turn did go there, it would succeed with an
  // empty reply, and the checks for "local" and the request count would fail.
  remote.script("POST", "/v1/chat/completions", {ScriptedReply::whole(200, R"({"choices":[]})")});

  // Ollama on another machine over plain http: the request goes, without the key.
  provider(remote.base_url(), 30, R"(,"api_key":"file-secret")");
  // Both sources hold a key now, so a missing header cannot come from having none to send.
  store_key(KeyService::Ollama, "store-secret");
  EXPECT_EQ(success("chat_with_agent", kHello), "remote");
  ASSERT_EQ(remote.requests().size(), 1u);
  EXPECT_EQ(remote.requests()[0].header("Authorization"), std::nullopt);

  // Mistral there: not sent; the turn falls back to Ollama as after any Mistral failure.
  provider(ollama_.base_url(), 30);
  // The fallback has to have somewhere to succeed, which shows that withholding the key costs the
  // user no answer.
  ollama_.script("POST", "/api/chat", {ollama_reply("local")});
  env_.set("HALVORIX_MISTRAL_API_BASE", remote.base_url() + "/v1");
  store_key(KeyService::Mistral, "mistral-secret");
  EXPECT_EQ(success("chat_with_agent", kHello), "local");
  // Still the one Ollama request from before, so Mistral was not contacted at all. Its case is
  // stricter than Ollama's, where the request goes out without the key.
  EXPECT_EQ(remote.requests().size(), 1u);
  // The three keys all contain the word "secret", so one search covers them.
  for (const auto& request : remote.requests())
    EXPECT_EQ(request.body.find("secret"), std::string::npos);
}

// A line break in a header value would begin a new header, here X-Injected, so such a key stops
// the turn before a connection is used.
TEST_F(ChatCompletion, AKeyWithAControlCharacterIsNeverSent) {
  ollama_.script("POST", "/api/chat", {ollama_reply("ok")});
  mistral_.script("POST", "/v1/chat/completions", {ScriptedReply::whole(200, R"({"choices":[]})")});
  store_key(KeyService::Ollama, "key\r\nX-Injected: 1");
  EXPECT_EQ(failure("chat_with_agent", kHello),
            "The stored Ollama API key is invalid: it holds a line break or another control "
            "character. Store the key again.");
  // The Ollama key is still the bad one, yet the answer names Mistral alone: a malformed key ends
  // the turn instead of passing it on to Ollama.
  store_key(KeyService::Mistral, "key\nX-Injected: 1");
  EXPECT_EQ(failure("chat_with_agent", kHello),
            "The stored Mistral API key is invalid: it holds a line break or another control "
            "character. Store the key again.");
  EXPECT_TRUE(ollama_.requests().empty());
  EXPECT_TRUE(mistral_.requests().empty());
}

// Arguments are checked before the command runs, so a wrong one leaves neither a request nor a
// session behind.
TEST_F(ChatCompletion, AMissingOrMistypedArgumentRunsNothing) {
  EXPECT_EQ(failure("chat_with_agent", ipc::Json::object()),
            "invalid args `message` for command `chat_with_agent`: command chat_with_agent missing "
            "required key message");
  // The message is valid here, which shows that an optional argument is still checked for its type
  // when it is given.
  EXPECT_EQ(failure("chat_with_agent", {{"message", "x"}, {"model", 3}}),
            "invalid args `model` for command `chat_with_agent`: invalid type: integer `3`, "
            "expected a string");
  EXPECT_TRUE(ollama_.requests().empty());
  // A null session shows that the turn did not even begin: a turn that fails later, at the
  // service, keeps the user's text.
  EXPECT_TRUE(success("get_agent_session").is_null());
}

}  // namespace
}  // namespace hx::test
