// chat_with_agent_stream through the real dispatcher against loopback stand-ins that send their
// replies in pieces: the events pushed while the body streams, the end of a turn and its failures.

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <vector>

#include "chat_fixture.h"
#include "modules/agent/model_reply.h"
#include "modules/agent/stream_lines.h"
#include "modules/agent/stream_pieces.h"
#include "support/split_stream.h"

namespace hx::test {
namespace {

using namespace std::chrono_literals;
using agent::KeyService;

const ipc::Json kStreamHello = {{"message", "hello"}};
// Upper bound for the waits on replies and holds, so that a turn that never answers fails its test
// instead of hanging the run.
constexpr auto kLimit = 10s;

// The payload shape shared by both event names. The closing agent-stream-done event is this with
// empty content and done true.
ipc::Json chunk(const std::string& content, bool done, const std::string& model) {
  return {{"content", content}, {"done", done}, {"model", model}};
}

// One server-sent event: the blank line made by the second newline is what ends it.
std::string sse(const std::string& json) {
  return "data: " + json + "\n\n";
}

// The content is pasted into the JSON as it stands, so it must already be valid inside a JSON
// string; a quote or a backslash would break the line.
std::string mistral_delta(const std::string& content) {
  return sse(R"({"id":"c","choices":[{"index":0,"delta":{"content":")" + content +
             R"("},"finish_reason":null}]})");
}

// One JSON object and one newline, since Ollama's stream is split by lines. As above, the content
// is not escaped.
std::string ollama_line(const std::string& content, bool done) {
  return R"({"model":"mistral-large-3:675b","message":{"role":"assistant","content":")" + content +
         R"("},"done":)" + (done ? "true" : "false") + "}\n";
}

class ChatStream : public AgentChat {
 protected:
  // Starts a turn and answers its reply once it comes.
  ipc::Reply finish() {
    // A function that returns a value cannot use ASSERT, so a missing reply is recorded here and
    // at(0) then throws instead of reading past the end.
    EXPECT_TRUE(harness_.wait_for_replies(1, kLimit));
    return harness_.replies().at(0);
  }
};

TEST_F(ChatStream, MistralPiecesArriveWhileTheRestIsStillHeld) {
  store_key(KeyService::Mistral, "mk");
  // The second piece carries three server-sent events at once, so what arrives in one read is not
  // the same as one event.
  mistral_.script(
      "POST", "/v1/chat/completions",
      {ScriptedReply::pieces(
          {BodyStep::send(mistral_delta("Hel")), BodyStep::hold(),
           BodyStep::send(mistral_delta("lo") +
                          sse(R"({"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})") +
                          "data: [DONE]\n\n")},
          "text/event-stream")});
  // Sent without waiting for the reply: the body stops at the hold until release() below, and a
  // call that waited for the answer would never get there.
  harness_.send("chat_with_agent_stream", kStreamHello);
  ASSERT_TRUE(events_.wait_for(1));
  // Once the hold is reached, the server has sent "Hel" and nothing more. That makes the exact
  // count of one event, and the absence of a reply, firm checks and not matters of timing.
  ASSERT_TRUE(mistral_.wait_for_holds(1, kLimit));
  EXPECT_EQ(events_.events().size(), 1u);
  EXPECT_TRUE(harness_.replies().empty());
  mistral_.release();

  const ipc::Reply reply = finish();
  EXPECT_EQ(reply.outcome, ipc::Outcome::Success);
  EXPECT_EQ(reply.value, "Hello");
  const std::string model = "mistral-large-latest";
  const std::vector<std::pair<std::string, ipc::Json>> expected = {
      {"agent-stream", chunk("Hel", false, model)},
      {"agent-stream", chunk("lo", false, model)},
      {"agent-stream-done", chunk("", true, model)},
  };
  // Two texts give three events. The chunk with finish_reason stop and the [DONE] line push
  // nothing of their own; the end shows only as agent-stream-done.
  EXPECT_EQ(events_.events(), expected);
  // The closing brace in the sought text makes stream the last field of its object, directly after
  // the temperature and the token limit.
  const std::string body = mistral_.requests().at(0).body;
  EXPECT_NE(body.find(R"("temperature":0.7,"max_tokens":4096,"stream":true})"), std::string::npos);
  EXPECT_EQ(success("get_agent_session")["messages"].back(),
            (ipc::Json{{"role", "assistant"}, {"content", "Hello"}}));
  // With a Mistral key stored the turn goes to Mistral alone.
  EXPECT_TRUE(ollama_.requests().empty());
}

TEST_F(ChatStream, OllamaLinesArePushedOneByOneTheLastWithDoneTrue) {
  // No Mistral key is stored in this test, so the turn goes to Ollama.
  ollama_.script("POST", "/api/chat",
                 {ScriptedReply::pieces({BodyStep::send(ollama_line("A", false)),
                                         BodyStep::send(ollama_line("B", false)),
                                         BodyStep::send(ollama_line("", true))},
                                        "application/x-ndjson")});
  EXPECT_EQ(success("chat_with_agent_stream", kStreamHello), "AB");
  const std::string model = "mistral-large-3:675b";
  // Unlike Mistral's end marks, Ollama's last line is pushed as an agent-stream event even with
  // empty content, because it carries done true. The separate end event still follows, which makes
  // four events for two texts.
  const std::vector<std::pair<std::string, ipc::Json>> expected = {
      {"agent-stream", chunk("A", false, model)},
      {"agent-stream", chunk("B", false, model)},
      {"agent-stream", chunk("", true, model)},
      {"agent-stream-done", chunk("", true, model)},
  };
  EXPECT_EQ(events_.events(), expected);
  EXPECT_TRUE(ollama_.requests().at(0).body.ends_with(
      R"("stream":true,"options":{"temperature":0.7,"num_predict":4096}})"));
}

TEST_F(ChatStream, LinesAndCharactersCutBetweenPiecesAreReadOnceWhole) {
  const std::string whole = ollama_line("caf\xC3\xA9", false);
  // The find gives the index of the first byte of the character, and one more puts the cut between
  // its two bytes.
  const std::size_t cut = whole.find("\xC3") + 1;  // inside the two bytes of the e with acute
  // Five pieces carry three lines. The first line is cut after 10 bytes and again inside the
  // accented letter, and its line end is split between \r and \n. The second line is cut after 20
  // bytes, and the last one has no newline at all.
  ollama_.script(
      "POST", "/api/chat",
      {ScriptedReply::pieces(
          {BodyStep::send(whole.substr(0, 10)), BodyStep::send(whole.substr(10, cut - 10)),
           BodyStep::send(whole.substr(cut, whole.size() - cut - 1) + "\r"),
           BodyStep::send("\n" + ollama_line("!", false).substr(0, 20)),
           BodyStep::send(ollama_line("!", false).substr(20) +
                          R"({"message":{"content":""},"done":true})")},
          "application/x-ndjson")});
  EXPECT_EQ(success("chat_with_agent_stream", kStreamHello), "caf\xC3\xA9!");
  auto events = events_.events();
  // The indexing below relies on this count: two texts, the done line and the end event.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].second["content"], "caf\xC3\xA9");
  EXPECT_EQ(events[1].second["content"], "!");
  // The last line names no model, yet its event does, so the model in the payload does not depend
  // on the line carrying it.
  EXPECT_EQ(events[2].second, chunk("", true, "mistral-large-3:675b"));
  EXPECT_EQ(events[3].first, "agent-stream-done");
}

TEST_F(ChatStream, ARefusedMistralTurnAsksNoOllama) {
  store_key(KeyService::Mistral, "mk");
  mistral_.script("POST", "/v1/chat/completions",
                  {ScriptedReply::whole(401, R"({"detail":"Unauthorized"})")});
  // Ollama is given a good answer, so a fallback to it would turn the expected failure into a
  // success and be noticed.
  ollama_.script("POST", "/api/chat", {ollama_reply("never")});
  // The text is built from the status code, its standard phrase and the body exactly as the server
  // sent it.
  EXPECT_EQ(failure("chat_with_agent_stream", kStreamHello),
            R"(Chat failed (401 Unauthorized): {"detail":"Unauthorized"})");
  EXPECT_TRUE(ollama_.requests().empty());
  EXPECT_TRUE(events_.events().empty());
}

TEST_F(ChatStream, ABodyCutShortFailsWithoutAnEndEventOrAReply) {
  ollama_.script(
      "POST", "/api/chat",
      {ScriptedReply::pieces({BodyStep::send(ollama_line("Partial", false)), BodyStep::close()},
                             "application/x-ndjson")});
  const std::string text = failure("chat_with_agent_stream", kStreamHello);
  EXPECT_TRUE(text.starts_with("Stream error: ")) << text;
  // Only the prefix is fixed; the reason after it must be there, but its wording is left open.
  EXPECT_GT(text.size(), std::string("Stream error: ").size());
  auto events = events_.events();
  // The piece already pushed is not taken back, and no agent-stream-done follows it. A listener
  // learns of the failure from the command's reply.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second["content"], "Partial");
  const ipc::Json session = success("get_agent_session");
  // The user's message stays in the session, while the partial answer is not recorded as an
  // assistant message.
  EXPECT_EQ(session["messages"].back()["role"], "user");
}

TEST_F(ChatStream, AStallPastTheTimeOutFails) {
  // One second replaces the fixture's 30. The call also clears the agent session, so the client is
  // rebuilt with the new limit before the turn starts.
  provider(ollama_.base_url(), 1);
  // The hold is not released in this test, so after the first line the body goes silent with the
  // connection still open.
  ollama_.script(
      "POST", "/api/chat",
      {ScriptedReply::pieces({BodyStep::send(ollama_line("Slow", false)), BodyStep::hold()},
                             "application/x-ndjson")});
  const std::string text = failure("chat_with_agent_stream", kStreamHello);
  EXPECT_TRUE(text.starts_with("Stream error: ")) << text;
  EXPECT_NE(text.find("timed out"), std::string::npos) << text;
  ASSERT_EQ(events_.events().size(), 1u);
}

TEST_F(ChatStream, AnEmptyReplyIsStillRecordedAndEnded) {
  // An empty list of steps gives a reply without a single body byte, so neither a done line nor a
  // text ever arrives.
  ollama_.script("POST", "/api/chat", {ScriptedReply::pieces({}, "application/x-ndjson")});
  EXPECT_EQ(success("chat_with_agent_stream", kStreamHello), "");
  ASSERT_EQ(events_.events().size(), 1u);
  EXPECT_EQ(events_.events()[0].first, "agent-stream-done");
  // The empty answer is stored too, so the user's message is still followed by an assistant
  // message.
  EXPECT_EQ(success("get_agent_session")["messages"].back(),
            (ipc::Json{{"role", "assistant"}, {"content", ""}}));
}

TEST_F(ChatStream, ASessionClearedMidStreamGetsNoReplyButThePagesStillDo) {
  ollama_.script("POST", "/api/chat",
                 {ScriptedReply::pieces({BodyStep::send(ollama_line("One", false)),
                                         BodyStep::hold(), BodyStep::send(ollama_line("", true))},
                                        "application/x-ndjson")});
  harness_.send("chat_with_agent_stream", kStreamHello);
  // Waiting for the hold and for the first event makes sure that the clear below falls in the
  // middle of the stream, neither before the turn began nor after it ended.
  ASSERT_TRUE(ollama_.wait_for_holds(1, kLimit));
  ASSERT_TRUE(events_.wait_for(1));
  // A direct call gives no command reply of its own, so the first reply, which finish() reads, is
  // the turn's.
  agent::clear_agent_session();
  ollama_.release();
  const ipc::Reply reply = finish();
  EXPECT_EQ(reply.value, "One");
  // The three are the text "One", the done line with empty content, and the end event.
  ASSERT_EQ(events_.events().size(), 3u);
  EXPECT_EQ(events_.events()[2].first, "agent-stream-done");
  // The finished turn must not bring the cleared session back in order to record its answer.
  EXPECT_TRUE(agent::current_agent_session() == std::nullopt);
}

TEST_F(ChatStream, KeysThatMayNotTravelStopTheTurnBeforeAnythingIsSent) {
  store_key(KeyService::Mistral, "mk");
  env_.set("HALVORIX_MISTRAL_API_BASE", "http://192.0.2.1:9/v1");
  EXPECT_EQ(failure("chat_with_agent_stream", kStreamHello),
            "Refused to send the Mistral API key to http://192.0.2.1:9/v1/chat/completions: keys "
            "travel only over https or to this machine");
  store_key(KeyService::Mistral, "bad\rkey");
  env_.set("HALVORIX_MISTRAL_API_BASE", mistral_.base_url() + "/v1");
  EXPECT_TRUE(failure("chat_with_agent_stream", kStreamHello)
                  .starts_with("The stored Mistral API key is invalid"));
  EXPECT_TRUE(mistral_.requests().empty());
  EXPECT_TRUE(events_.events().empty());
}

TEST(StreamLines, APieceMayEndAnywhere) {
  // Covers both line endings, a two-byte character, empty lines and a last line without a newline.
  // A carriage return is dropped only in front of a newline, so the final one stays in "last\r".
  const std::string body = "one\r\ntw\xC3\xA9\n\n\r\nlast\r";
  const std::vector<std::string> lines = {"one", "tw\xC3\xA9", "", "", "last\r"};
  // The two cuts run over every pair with a not above b. For these 18 bytes that is 190 splits,
  // among them empty pieces at the start, in the middle and at the end.
  for (std::size_t a = 0; a <= body.size(); ++a) {
    for (std::size_t b = a; b <= body.size(); ++b) {
      auto split =
          test::lines_of_pieces({body.substr(0, a), body.substr(a, b - a), body.substr(b)});
      ASSERT_TRUE(split);
      EXPECT_EQ(*split, lines) << a << "," << b;
    }
  }
}

TEST(StreamLines, IllFormedBytesBecomeReplacementCharactersAndOverlongLinesFail) {
  // The literals are broken after \xFF because a following b would be read as another hex digit.
  // The byte FF is never valid in UTF-8, and the C3 at the end lacks its second byte; each becomes
  // one replacement character.
  EXPECT_EQ(test::lines_of_pieces({"a\xFF"
                                   "b\n\xC3"}),
            (std::vector<std::string>{"a\xEF\xBF\xBD"
                                      "b",
                                      "\xEF\xBF\xBD"}));
  agent::LineSplitter splitter;
  // One mebibyte without a newline, fed up to 20 times. The splitter has to give up somewhere
  // within 20 MiB; the exact limit is not pinned here.
  std::string piece(1024 * 1024, 'x');
  bool failed = false;
  for (int i = 0; i < 20 && !failed; ++i) failed = !splitter.feed(piece);
  EXPECT_TRUE(failed);
}

TEST(CodeFences, EachRuleTakesOffItsMarks) {
  using agent::FenceRule;
  struct Case {
    std::string reply;
    std::string every_end;
    std::string when_fenced;
  };
  // Surrounding blanks go first, the no-break space included. In the fourth row the reply does not
  // begin with the json opener, so plain marks are taken off twice and the word json stays. The
  // opener is matched in lower case only, which leaves JSON standing in the row with capitals.
  const std::vector<Case> cases = {
      {"{}", "{}", "{}"},
      {" \u00a0```json\n{}\n```\n", "{}", "{}"},
      {"```\n[1]\n``````", "[1]", "[1]"},
      {"``````json{}```", "json{}", "json{}"},
      // After the opener, the plain fence marks go only by the first rule.
      {"```json```json\n{}\n``````", "{}", "{}"},
      {"```json```\n{}", "{}", "```\n{}"},
      // Text before a fence keeps it by the second rule.
      {"Here:\n```json\n{}\n```", "Here:\n```json\n{}", "Here:\n```json\n{}\n```"},
      {"{}\n```", "{}", "{}\n```"},
      {"```JSON\n{}\n```", "JSON\n{}", "JSON\n{}"},
      {"```", "", ""},
      {"  ", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Under this rule a closing fence goes even where no opener stood: "{}" with a trailing fence
    // becomes "{}". The rule on the next line leaves that reply as it is.
    EXPECT_EQ(agent::strip_code_fences(c.reply, FenceRule::EveryEnd), c.every_end);
    EXPECT_EQ(agent::strip_code_fences(c.reply, FenceRule::WhenFenced), c.when_fenced);
  }
}

TEST(StreamPieces, MistralAndOllamaLines) {
  // An absent content means the line has no text to push, while an empty string is still a
  // content. The Mistral rows turn empty text into absent; the Ollama rows keep it.
  struct Case {
    bool mistral;
    std::string line;
    std::optional<std::string> content;
    bool done;
    bool stop;
  };
  // In the Mistral rows done stays false and stop alone marks the end; in the Ollama rows the two
  // go together. A finish_reason of length does not stop, nor does [DONE] without the space after
  // the colon. A done that is not a boolean counts as false, and unreadable lines yield nothing.
  const std::vector<Case> cases = {
      {true, R"(data: {"choices":[{"delta":{"content":"Hi"}}]})", "Hi", false, false},
      {true, R"({"choices":[{"delta":{"content":"Hi"}}]})", "Hi", false, false},
      {true, R"(data: {"choices":[{"delta":{"content":""}}]})", std::nullopt, false, false},
      {true, R"(data: {"choices":[{"delta":{"content":null}}]})", std::nullopt, false, false},
      {true, R"(data: {"choices":[{"delta":{},"finish_reason":"stop"}]})", std::nullopt, false,
       true},
      {true, R"(data: {"choices":[{"delta":{"content":"x"},"finish_reason":"length"}]})", "x",
       false, false},
      {true, "data: [DONE]", std::nullopt, false, true},
      {true, "data:[DONE]", std::nullopt, false, false},
      {true, ": keep-alive", std::nullopt, false, false},
      {true, "event: message", std::nullopt, false, false},
      {true, R"(data: {"choices":[]})", std::nullopt, false, false},
      {false, R"({"message":{"content":"a"},"done":false})", "a", false, false},
      {false, R"({"message":{"content":""},"done":true})", "", true, true},
      {false, R"({"message":{"content":3},"done":"yes"})", std::nullopt, false, false},
      {false, R"({"done":true})", std::nullopt, true, true},
      {false, "garbage", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    const agent::StreamPiece piece =
        c.mistral ? agent::read_mistral_line(c.line) : agent::read_ollama_line(c.line);
    EXPECT_EQ(piece.content, c.content) << c.line;
    EXPECT_EQ(piece.done, c.done) << c.line;
    EXPECT_EQ(piece.stop, c.stop) << c.line;
  }
}

}  // namespace
}  // namespace hx::test
