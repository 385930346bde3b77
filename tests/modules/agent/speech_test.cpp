// Speech and voices against a loopback stand-in for ElevenLabs named by
// HALVORIX_ELEVENLABS_API_BASE: the voice as one path segment, the limits that end a silent
// service, an answer too large to hold, keys that must not travel, and calls that wait without
// holding a task thread.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "agent_fixture.h"
#include "fakes/scripted_http_server.h"
#include "ipc/runtime.h"
#include "modules/agent/api_keys.h"
#include "modules/agent/speech.h"

namespace hx::test {
namespace {

using namespace std::chrono_literals;
using agent::SpeechStyle;

// "/eleven" is the prefix the fixture adds to the service's base address. The last segment is the
// voice that is used when a call names none, as the calls below do.
constexpr std::string_view kSpeechPath = "/eleven/v1/text-to-speech/5cVNuMBWdU6DJjJJdH0A";

// Letters, digits, "-", "_" and "~" stay, and other bytes are escaped one by one, so the two bytes
// of "é" give "%C3%A9". A voice of only dots is escaped because it would otherwise be a step
// within the path, and "%" itself is escaped so that "%2F" cannot turn into a slash. The explicit
// length of 3 keeps the zero byte in the last case.
TEST(SpeechRequests, TheVoiceIdIsOnePathSegment) {
  const std::pair<std::string, std::string> cases[] = {
      {"5cVNuMBWdU6DJjJJdH0A", "5cVNuMBWdU6DJjJJdH0A"},
      {"a/b", "a%2Fb"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"x?y#z", "x%3Fy%23z"},
      {"\xC3\xA9 v", "%C3%A9%20v"},
      {"%2F", "%252F"},
      {"A-z_0~", "A-z_0~"},
      {"", ""},
      {std::string("a\0b", 3), "a%00b"},
  };
  for (const auto& [voice, segment] : cases) EXPECT_EQ(agent::voice_path_segment(voice), segment);
}

// A value out of range is not moved to the nearest limit: "0" gives 120 seconds, not 1. A leading
// plus sign is accepted, but a leading blank, a unit, a fraction or a number too large to hold
// puts the limit back to 120.
TEST(SpeechLimits, OnlyAWholeNumberOfSecondsFromOneTo120LowersTheIdleLimit) {
  const std::pair<std::optional<std::string>, std::chrono::seconds> cases[] = {
      {std::nullopt, 120s},
      {"", 120s},
      {"3", 3s},
      {"+7", 7s},
      {"1", 1s},
      {"120", 120s},
      {"0", 120s},
      {"121", 120s},
      {"-1", 120s},
      {"3s", 120s},
      {" 3", 120s},
      {"2.5", 120s},
      {"99999999999999999999", 120s},
  };
  for (const auto& [variable, idle] : cases) {
    ScopedEnv env;
    if (variable)
      env.set("HALVORIX_ELEVENLABS_IDLE_SECONDS", *variable);
    else
      env.unset("HALVORIX_ELEVENLABS_IDLE_SECONDS");
    const auto limits = agent::configured_speech_limits();
    EXPECT_EQ(limits.idle, idle) << variable.value_or("(unset)");
    // The variable must leave the connect limit at its default, whatever it holds.
    EXPECT_EQ(limits.connect, agent::SpeechLimits{}.connect) << variable.value_or("(unset)");
  }
}

class Speech : public AgentCommands {
 protected:
  // service_ is a member and so is already built when this body runs, which is why its address can
  // be used here.
  Speech() { env_.set("HALVORIX_ELEVENLABS_API_BASE", service_.base_url() + "/eleven"); }

  static void store_key(const std::string& key) {
    // A fatal assertion returns from this helper only, not from the test that called it; the test
    // goes on without the key.
    ASSERT_TRUE(agent::secret_set(agent::entry_name(agent::KeyService::ElevenLabs), key));
  }

  ScriptedHttpServer service_;
};

TEST_F(Speech, ASilentServiceIsGivenUpOnceIdleAndAnAnswerTooLargeToHoldFails) {
  store_key("xi-key");
  auto silent = ScriptedReply::whole(200, "never");
  // The request is accepted but not even a status line comes back, so only the idle limit can end
  // the call.
  silent.hold_before_status = true;
  service_.script("POST", std::string(kSpeechPath), {silent});
  service_.script("GET", "/eleven/v1/voices", {silent});
  // The limits are passed in directly so that the test does not sit through the 120 seconds that
  // apply when nothing is configured.
  const agent::SpeechLimits quick{5s, 1s};
  auto speech = agent::synthesize_speech(SpeechStyle::Expressive, "hello", std::nullopt, quick);
  ASSERT_FALSE(speech);
  EXPECT_TRUE(speech.error().starts_with("ElevenLabs API request failed: Operation too slow"))
      << speech.error();
  auto voices = agent::elevenlabs_voices(quick);
  ASSERT_FALSE(voices);
  EXPECT_TRUE(voices.error().starts_with("Failed to fetch voices: Operation too slow"))
      << voices.error();

  // The silent replies have to go first, because the next script answers the same path.
  service_.clear();
  // One byte over the limit, 33554433 against 33554432, is the smallest body that has to fail.
  service_.script("POST", std::string(kSpeechPath),
                  {ScriptedReply::whole(200, std::string(platform::kMaxHttpBody + 1, 'x'))});
  // The two commands word the same failure differently, "audio response" here and "audio" below,
  // so their texts cannot be merged without changing what callers see.
  EXPECT_EQ(failure("text_to_speech", {{"text", "long"}}),
            "Failed to read audio response: The response body is larger than 33554432 bytes");
  EXPECT_EQ(failure("narrate_dossier", {{"text", "long"}}),
            "Failed to read audio: The response body is larger than 33554432 bytes");
}

TEST_F(Speech, AKeyThatMayNotTravelIsNeverSent) {
  // Both paths are scripted so that a request sent by mistake would be answered and recorded, and
  // the check at the end would find it.
  service_.script("POST", std::string(kSpeechPath), {ScriptedReply::whole(200, "mp3")});
  service_.script("GET", "/eleven/v1/voices", {ScriptedReply::whole(200, "[]")});
  const std::string invalid =
      "The stored ElevenLabs API key is invalid: it holds a line break or another control "
      "character. Store the key again.";
  // The line break would end the header that carries the key and start a second one, so the key
  // has to be refused before a request is made.
  store_key("xi-key\r\nX-Injected: 1");
  EXPECT_EQ(failure("narrate_dossier", {{"text", "t"}}), invalid);
  EXPECT_EQ(failure("text_to_speech", {{"text", "t"}}), invalid);
  EXPECT_EQ(failure("get_elevenlabs_voices"), invalid);

  store_key("xi-key");
  // The key is valid now, and the address is the problem: plain http to another machine. It lies
  // in a range reserved for documentation, so no real service is behind it.
  env_.set("HALVORIX_ELEVENLABS_API_BASE", "http://192.0.2.1/eleven");
  const std::string refused =
      "Refused to send the ElevenLabs API key to http://192.0.2.1/eleven/v1/{}: keys travel only "
      "over https or to this machine";
  // Puts a command's prefix before the refusal and the path's tail in place of "{}". It works on a
  // copy, so `refused` can be used again.
  auto to = [&](std::string_view prefix, std::string_view tail) {
    std::string text(prefix);
    text += refused;
    return text.replace(text.find("{}"), 2, tail);
  };
  EXPECT_EQ(failure("narrate_dossier", {{"text", "t"}}),
            to("ElevenLabs API request failed: ", "text-to-speech/5cVNuMBWdU6DJjJJdH0A"));
  EXPECT_EQ(failure("get_elevenlabs_voices"), to("Failed to fetch voices: ", "voices"));
  EXPECT_TRUE(service_.requests().empty());
}

// Sixteen syntheses at once hold every blocking-pool thread; the shared task pool still answers.
TEST_F(Speech, HeldSynthesesLeaveTheSharedPoolFree) {
  // The count has to match the size of the blocking pool. With fewer calls a thread would stay
  // free and the test would prove nothing.
  constexpr std::size_t kHeld = 16;
  store_key("xi-key");
  auto held = ScriptedReply::whole(200, "ID3");
  held.hold_before_status = true;
  service_.script("POST", std::string(kSpeechPath), {held});
  // A command that waits on nothing: the key commands wait on the blocking pool too.
  registry_.add("answer_at_once", ipc::Mode::Async, {}, [] { return true; });
  // The harness runs on the shared runtime on purpose, since that runtime's pool is what the test
  // is about.
  DispatchHarness shared(registry_, ipc::Runtime::shared());
  for (std::size_t i = 0; i < kHeld; ++i) shared.send("narrate_dossier", {{"text", "t"}});
  // The calls below mean something only once all sixteen requests are waiting at the service at
  // the same time.
  ASSERT_TRUE(service_.wait_for_holds(kHeld, 60s)) << "the syntheses did not run at once";

  EXPECT_EQ(shared.call("answer_at_once").value, true);
  // The promise is shared with the callback, so a timer that fires after the wait below has given
  // up still finds it alive.
  auto fired = std::make_shared<std::promise<void>>();
  auto timer = fired->get_future();
  ipc::Runtime::shared().after(1ms, [fired] { fired->set_value(); });
  EXPECT_EQ(timer.wait_for(10s), std::future_status::ready) << "the timer did not fire";

  // Each release frees one held request, so sixteen are needed.
  for (std::size_t i = 0; i < kHeld; ++i) service_.release();
  // The one reply more than kHeld is that of "answer_at_once".
  ASSERT_TRUE(shared.wait_for_replies(kHeld + 1, 60s));
  for (const ipc::Reply& reply : shared.replies())
    EXPECT_EQ(reply.outcome, ipc::Outcome::Success) << reply.value.dump();
}

}  // namespace
}  // namespace hx::test
