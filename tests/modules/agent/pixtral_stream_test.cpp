// analyze_image_with_pixtral through the real dispatcher against a loopback Mistral stand-in that
// streams its answer: the pieces pushed as "pixtral-stream", the request it received, the image
// check before anything leaves, and the failures of the exchange and of the stream.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_fixture.h"
#include "platform/image_check.h"
#include "vision_images.h"

namespace hx::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using agent::KeyService;
using Events = std::vector<std::pair<std::string, ipc::Json>>;

// An upper bound for waiting on another thread, so that a piece which never comes fails the test
// instead of hanging it.
constexpr auto kPixtralLimit = 10s;
constexpr const char* kPixtralPath = "/v1/chat/completions";

// The payload of one "pixtral-stream" event. The closing event carries no text, only done set to
// true, so a listener must collect the answer from the earlier pieces.
ipc::Json pixtral_piece(const std::string& content, bool done) {
  return {{"content", content}, {"done", done}};
}

// Takes the content as JSON text, not as a plain string: callers bring their own quotes, and can
// also pass null or a number. The "data: " prefix and the line end are left to the caller, because
// the tests vary both.
std::string pixtral_delta(const std::string& content_json) {
  return R"({"choices":[{"index":0,"delta":{"content":)" + content_json + "}}]}";
}

class PixtralStream : public AgentChat {
 protected:
  // Each test starts with a Mistral key in the store; the test for a missing key has to delete it
  // first.
  PixtralStream() { store_key(KeyService::Mistral, "mk"); }

  // Sets the answer to the image request as a list of body steps, so a test decides where the body
  // is cut, held or broken off.
  void stream(std::vector<BodyStep> steps) {
    mistral_.script("POST", kPixtralPath,
                    {ScriptedReply::pieces(std::move(steps), "text/event-stream")});
  }
  // A null prompt asks for the built-in one; any text, even an empty one, is sent as given.
  ipc::Json args(const std::string& image, ipc::Json prompt = nullptr) {
    return {{"imageBase64", image}, {"prompt", std::move(prompt)}};
  }
};

TEST_F(PixtralStream, PiecesArePushedInOrderAndTheRequestIsTheVisionBody) {
  // The first delta only names the role and has empty content. It still gives an event, since the
  // content is there and is text. The s suffix makes the first literal a std::string, without
  // which the pieces could not be joined with +.
  stream({BodyStep::send(
      "data: " + R"({"choices":[{"index":0,"delta":{"role":"assistant","content":""}}]})"s +
      "\n\ndata: " + pixtral_delta(R"("Hello")") + "\n\ndata: [DONE]\n\n")});
  EXPECT_EQ(success("analyze_image_with_pixtral", args(png_base64())), "Hello");
  const Events expected = {{"pixtral-stream", pixtral_piece("", false)},
                           {"pixtral-stream", pixtral_piece("Hello", false)},
                           {"pixtral-stream", pixtral_piece("", true)}};
  EXPECT_EQ(events_.events(), expected);

  const RecordedRequest request = mistral_.requests().at(0);
  EXPECT_EQ(request.header("Authorization"), "Bearer mk");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  // The built-in prompt, used because the call above passed null.
  const std::string prompt =
      "You are a cybersecurity forensic analyst. Analyze this image for security-relevant "
      "information. Look for: suspicious processes, network connections, error messages, malware "
      "indicators, configuration issues, exposed credentials, suspicious URLs, or any security "
      "anomalies. Provide a detailed security assessment.";
  // Checks the length of the joined literals first, so that a slip in this copy stops here and not
  // as a mismatch in the long body below.
  ASSERT_EQ(prompt.size(), 311u);
  // The body is compared as text and not as parsed JSON, which also fixes the order of the fields
  // and the way 0.3 is written.
  const std::string body =
      R"({"model":"pixtral-large-latest","messages":[{"role":"user","content":[{"type":"text",)"
      R"("text":")" +
      prompt + R"("},{"type":"image_url","image_url":{"url":"data:image/png;base64,)" +
      png_base64() + R"("}}]}],"max_tokens":4096,"temperature":0.3,"stream":true})";
  EXPECT_EQ(request.body, body);
}

TEST_F(PixtralStream, LinesThatSayNothingAreSkippedAndNothingEndsTheReadingButTheClose) {
  // A line is read with or without its "data: " prefix and with either line end. Lines without
  // text content (no choices, an empty delta, null, 7, no JSON) are skipped, and text after [DONE]
  // still counts. The line holding 7 is completed only by the second step, and the last line has
  // no line end at all, so what is left over when the body closes must be read too.
  stream({BodyStep::send(
              "\n\ndata: \n" + pixtral_delta(R"("bare ")") + "\r\n" + "data: {\"id\":1}\n" +
              R"(data: {"choices":[{"delta":{},"finish_reason":"stop"}]})" + "\n" +
              "data: not json\ndata: [DONE]\n" + "data: " + pixtral_delta(R"("after")") + "\r\n" +
              "data: " + pixtral_delta("null") + "\n" + "data: " + pixtral_delta("7")),
          BodyStep::send("\ndata: " + pixtral_delta(R"(" end")"))});
  EXPECT_EQ(success("analyze_image_with_pixtral", args(png_base64(), "")), "bare after end");
  const Events expected = {{"pixtral-stream", pixtral_piece("bare ", false)},
                           {"pixtral-stream", pixtral_piece("after", false)},
                           {"pixtral-stream", pixtral_piece(" end", false)},
                           {"pixtral-stream", pixtral_piece("", true)}};
  EXPECT_EQ(events_.events(), expected);
  // An empty prompt is sent as it is.
  const ipc::Json sent = sent_body(mistral_.requests().at(0));
  EXPECT_EQ(sent["messages"][0]["content"][0], (ipc::Json{{"type", "text"}, {"text", ""}}));
}

TEST_F(PixtralStream, TheFirstPieceArrivesWhileTheRestIsHeld) {
  stream({BodyStep::send("data: " + pixtral_delta(R"("first")") + "\n\n"), BodyStep::hold(),
          BodyStep::send("data: " + pixtral_delta(R"(" second")") + "\n\n")});
  // Sent without waiting for the reply, which cannot come while the server holds the rest of the
  // body.
  harness_.send("analyze_image_with_pixtral", args(png_base64(), "what is this?"));
  ASSERT_TRUE(events_.wait_for(1, kPixtralLimit));
  // Once the server is known to stand at its hold, the event seen so far cannot owe anything to
  // the second piece.
  ASSERT_TRUE(mistral_.wait_for_holds(1, kPixtralLimit));
  EXPECT_EQ(events_.events(), (Events{{"pixtral-stream", pixtral_piece("first", false)}}));
  // The command answers only when the stream has ended, so nothing may have been replied yet.
  EXPECT_TRUE(harness_.replies().empty());
  mistral_.release();
  ASSERT_TRUE(harness_.wait_for_replies(1, kPixtralLimit));
  EXPECT_EQ(harness_.replies().at(0).value, "first second");
  // The closing event is checked without a wait: it has been pushed by the time the reply is
  // there.
  EXPECT_EQ(events_.events().back(),
            (std::pair<std::string, ipc::Json>{"pixtral-stream", pixtral_piece("", true)}));
}

TEST_F(PixtralStream, FailuresOfTheExchangeEmitNothing) {
  mistral_.script("POST", kPixtralPath,
                  {ScriptedReply::whole(401, R"({"message":"Unauthorized"})")});
  // The service's status and its body both go into the text.
  EXPECT_EQ(failure("analyze_image_with_pixtral", args(png_base64())),
            R"(Pixtral API error (401 Unauthorized): {"message":"Unauthorized"})");
  // The new base address takes effect on the next call, without a new client.
  env_.set("HALVORIX_MISTRAL_API_BASE",
           "http://127.0.0.1:" + std::to_string(refused_port()) + "/v1");
  EXPECT_TRUE(failure("analyze_image_with_pixtral", args(png_base64()))
                  .starts_with("Pixtral API request failed: "));
  // A key may not travel in the clear to another machine.
  env_.set("HALVORIX_MISTRAL_API_BASE", "http://192.0.2.1/v1");
  EXPECT_TRUE(failure("analyze_image_with_pixtral", args(png_base64()))
                  .starts_with("Pixtral API request failed: "));
  // After three failed calls there is not even a closing event, so a listener learns of the
  // failure from the reply alone.
  EXPECT_TRUE(events_.events().empty());
}

TEST_F(PixtralStream, ABrokenStreamFailsAfterItsEarlierPiecesWithoutAFinalEvent) {
  // The connection is dropped in the middle of the body, after one whole piece.
  stream({BodyStep::send("data: " + pixtral_delta(R"("partial")") + "\n\n"), BodyStep::close()});
  EXPECT_TRUE(failure("analyze_image_with_pixtral", args(png_base64()))
                  .starts_with("Pixtral stream error: "));
  // The piece already pushed is not taken back, and no event with done set to true follows it.
  EXPECT_EQ(events_.events(), (Events{{"pixtral-stream", pixtral_piece("partial", false)}}));

  // A service that stops sending is given up at the client's time-out.
  provider(ollama_.base_url(), 1);
  // The hold is never released, so only the one-second time-out set above ends this call.
  stream({BodyStep::send("data: " + pixtral_delta(R"("stalled")") + "\n\n"), BodyStep::hold()});
  EXPECT_TRUE(failure("analyze_image_with_pixtral", args(png_base64()))
                  .starts_with("Pixtral stream error: "));
  // The count runs over both calls: "partial" from the first and "stalled" from the second, with
  // no closing event from either.
  EXPECT_EQ(events_.events().size(), 2u);
  EXPECT_EQ(events_.events().back().second, pixtral_piece("stalled", false));
}

TEST_F(PixtralStream, WithoutAKeyNothingIsCheckedSentOrEmitted) {
  ASSERT_TRUE(agent::delete_api_key(KeyService::Mistral));
  // The second image is not valid Base64, yet the answer is still about the key: the key is looked
  // for before the image is checked.
  for (const std::string& image : {png_base64(), std::string("not base64")}) {
    EXPECT_EQ(failure("analyze_image_with_pixtral", args(image)),
              "Mistral API key required for Pixtral vision analysis");
  }
  EXPECT_TRUE(mistral_.requests().empty());
  EXPECT_TRUE(events_.events().empty());
}

TEST_F(PixtralStream, ImagesAreCheckedBeforeAnythingLeavesAndAnnouncedAsWhatTheyAre) {
  const std::string unsupported =
      "Unsupported image type: only PNG, JPEG, WebP and GIF images can be analyzed";
  // Base64 is checked first, with offsets counted from 0: the space in the first row is at 5, the
  // colon after "data" at 4. A data URL is thus refused; only the bare Base64 is taken. Valid
  // Base64 must then hold one of the four image types, and one byte above 5 * 1024 * 1024 =
  // 5242880 is too large.
  const std::pair<std::string, std::string> refused[] = {
      {"iVBOR w0K", "Image is not valid Base64: invalid byte 0x20 at offset 5"},
      {"data:image/png;base64," + png_base64(),
       "Image is not valid Base64: invalid character ':' at offset 4"},
      {platform::base64_encode("plain text"), unsupported},
      {platform::base64_encode("<svg xmlns='http://www.w3.org/2000/svg'/>"), unsupported},
      {"", unsupported},
      {png_base64_of_size(platform::kMaxImageBytes + 1),
       "Image too large: 5242881 bytes; the limit is 5242880 bytes (5 MiB)"},
  };
  for (const auto& [image, text] : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure("analyze_image_with_pixtral", args(image)), text);
  }
  // Checked after the whole loop, so none of the refused images reached the service.
  EXPECT_TRUE(mistral_.requests().empty());
  EXPECT_TRUE(events_.events().empty());

  // Scripted once for three calls: the server goes on giving its last reply.
  stream({BodyStep::send("data: " + pixtral_delta(R"("ok")") + "\n")});
  // Exactly at the limit, which is still accepted.
  const std::string largest = png_base64_of_size(platform::kMaxImageBytes);
  const std::pair<std::string, std::string> accepted[] = {
      {platform::base64_encode(kJpegBytes), "image/jpeg"},
      {platform::base64_encode(kGifBytes), "image/gif"},
      {largest, "image/png"},
  };
  // The caller never says what type the image has. The type in the data URL comes from the decoded
  // bytes, while the Base64 text itself is passed on unchanged.
  for (const auto& [image, type] : accepted) {
    SCOPED_TRACE(type);
    EXPECT_EQ(success("analyze_image_with_pixtral", args(image)), "ok");
    const ipc::Json sent = sent_body(mistral_.requests().back());
    EXPECT_EQ(sent["messages"][0]["content"][1]["image_url"]["url"],
              "data:" + type + ";base64," + image);
  }
}

}  // namespace
}  // namespace hx::test
