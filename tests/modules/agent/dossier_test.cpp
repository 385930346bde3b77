// generate_investigation_dossier through the real dispatcher against a loopback Mistral stand-in:
// the two requests as sent, the dossier built from the replies, the progress events, and what
// each failure of either service leaves.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "chat_fixture.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "support/json_keys.h"
#include "vision_images.h"

namespace hx::test {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using agent::KeyService;

// Drives the dossier command end to end and pins its visible results. Each test scripts the
// service's replies in the order they will be consumed, findings first and narration second, then
// calls the command through the harness and inspects the returned JSON, the recorded requests and
// the progress events. A fixed clock makes the case id and timestamps exact. The event log and the
// recorded requests build up within a test, so tests that loop over cases clear the requests and
// count events from a starting size.
constexpr auto kDossierLimit = 10s;
constexpr const char* kDossierPath = "/v1/chat/completions";

// Compared character for character with the first request, so whitespace and punctuation here
// matter. The Context line carries the context argument that the first test passes.
const std::string kFindingsPrompt =
    R"(You are an elite cybersecurity forensic analyst codenamed HALVO.
Context: hoch-straße

Analyze this screenshot/image with extreme attention to detail.
Return your findings as a JSON array. Each finding must have:
- "category": one of ["network", "process", "credential", "malware", "config", "anomaly", "info"]
- "title": short headline (max 10 words)
- "detail": 1-3 sentence explanation of what you see
- "severity": one of ["critical", "high", "medium", "low", "info"]
- "confidence": 0.0 to 1.0

Look for: running processes, open ports, network connections, error messages,
exposed credentials, suspicious URLs, misconfigurations, browser tabs,
terminal commands, open applications, taskbar items, system tray icons,
IP addresses, file paths, registry entries, or anything security-relevant.

Be thorough. Even mundane details matter in forensics.
Return ONLY valid JSON — no markdown, no code fences.
Example: [{"category":"process","title":"Suspicious PowerShell","detail":"...","severity":"high","confidence":0.9}])";

// Expected text after the findings have been merged in: severities are upper-cased, so
// "hoch-straße" becomes "HOCH-STRASSE", with ß widening to SS. The second finding has no detail,
// which leaves a space after its colon; an editor that strips trailing blanks would break the
// comparison.
const std::string kNarrationPrompt =
    R"(You are HALVO, an elite AI cybersecurity analyst delivering a threat intelligence briefing.
You speak like a seasoned detective — precise, dramatic where warranted, matter-of-fact.
Use timestamps, reference specific findings by their IDs, and connect dots between evidence.

Case ID: HLX-20260607-000509
Classification: CLASSIFIED
Risk Assessment: HIGH — Significant security concerns identified

Findings:
[HIGH] Open RDP (network): Port 3389 listens.
[HOCH-STRASSE] Street sign (info): 

Write a 3-5 paragraph intelligence briefing narration. First person.
Start with something like "Case HLX-20260607-000509 — here's what I found."
Reference specific timestamps and finding IDs.
End with your recommendation: what the operator should do next.
Tone: think film-noir detective meets cyber threat analyst.
Keep it under 300 words — this will be read aloud.)";

// Both services answer in this shape, so narration replies are built here too. The additional
// brace level around the message object makes "choices" an array with one element.
std::string vision_completion(const ipc::Json& content) {
  return ipc::Json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}
      .dump();
}

ipc::Json dossier_progress(const std::string& stage, const std::string& message) {
  return {{"stage", stage}, {"message", message}};
}

// Whole payloads are compared, so a change to either the stage or the message text fails the tests
// that use these three.
const ipc::Json kAnalyzing = dossier_progress("analyzing", "Pixtral is examining the evidence...");
const ipc::Json kNarrating = dossier_progress("narrating", "Composing intelligence briefing...");
const ipc::Json kComplete = dossier_progress("complete", "Dossier ready.");

class Dossier : public AgentChat {
 protected:
  // Midnight of 7 June 2026 plus 5 min 9 s gives 00:05:09 UTC, the source of case id
  // HLX-20260607-000509. The stored key is what later appears as "Bearer mk".
  Dossier() : clock_(platform::SystemTime(sys_days(2026y / June / 7d) + 5min + 9s)) {
    store_key(KeyService::Mistral, "mk");
  }

  void replies(std::vector<ScriptedReply> replies) {
    mistral_.script("POST", kDossierPath, std::move(replies));
  }
  // A null context stands for a caller that gives none; the dossier then takes its default
  // subject.
  static ipc::Json args(const std::string& image, ipc::Json context = nullptr) {
    return {{"imageBase64", image}, {"context", std::move(context)}};
  }
  // Returns the payloads of the whole log so far, in order of emission, and checks the event name
  // of each on the way. A second command in the same test would add to the same list.
  std::vector<ipc::Json> stages() {
    std::vector<ipc::Json> payloads;
    for (const auto& [event, payload] : events_.events()) {
      EXPECT_EQ(event, "dossier-progress");
      payloads.push_back(payload);
    }
    return payloads;
  }

  ScopedFake<FixedClock> clock_;
};

TEST_F(Dossier, BuildsTheCaseFileFromTheTwoExactRequests) {
  // The reply is fenced, and its second element lacks a category and a detail, carries an unknown
  // member and uses a severity outside the requested set, so one run covers defaults as well as
  // plain copying.
  const std::string findings =
      "```json\n"
      R"([{"category":"network","title":"Open RDP","detail":"Port 3389 listens.","severity":"high","confidence":0.8},)"
      R"({"title":"Street sign","severity":"hoch-straße","confidence":1,"extra":true}])"
      "\n```";
  replies({ScriptedReply::whole(200, vision_completion(findings)),
           ScriptedReply::whole(200, vision_completion("Case closed.\n"))});
  const ipc::Json dossier =
      success("generate_investigation_dossier", args(png_base64(), "hoch-straße"));

  // The list is not alphabetical: it pins the order of the members as well as their presence.
  EXPECT_EQ(keys_of(dossier), (std::vector<std::string>{"case_id", "created_at", "classification",
                                                        "subject", "findings", "risk_assessment",
                                                        "narrative", "analyst_notes"}));
  EXPECT_EQ(dossier["case_id"], "HLX-20260607-000509");
  EXPECT_EQ(dossier["created_at"], "2026-06-07 00:05:09 UTC");
  EXPECT_EQ(dossier["classification"], "CLASSIFIED");
  EXPECT_EQ(dossier["subject"], "hoch-straße");
  EXPECT_EQ(dossier["risk_assessment"], "HIGH — Significant security concerns identified");
  // The trailing newline of the reply survives; the narration is passed on untrimmed.
  EXPECT_EQ(dossier["narrative"], "Case closed.\n");
  // The unknown severity counts towards the 2 findings but towards neither of the two severity
  // totals.
  EXPECT_EQ(dossier["analyst_notes"], "2 findings extracted. 0 critical, 1 high severity.");
  // Each finding is dated one minute before the previous one, so F-002 reads 00:04:09. The missing
  // category becomes "info", the missing detail an empty string, "extra" is dropped, and the
  // severity keeps its original spelling, unlike in the narration prompt.
  const ipc::Json expected_findings = ipc::Json::parse(
      R"([{"id":"F-001","timestamp":"2026-06-07 00:05:09 UTC","category":"network","title":"Open RDP",)"
      R"("detail":"Port 3389 listens.","severity":"high","confidence":0.8},)"
      R"({"id":"F-002","timestamp":"2026-06-07 00:04:09 UTC","category":"info","title":"Street sign",)"
      R"("detail":"","severity":"hoch-straße","confidence":1.0}])");
  EXPECT_EQ(dossier["findings"], expected_findings);
  EXPECT_EQ(keys_of(dossier["findings"][0]),
            (std::vector<std::string>{"id", "timestamp", "category", "title", "detail", "severity",
                                      "confidence"}));
  EXPECT_EQ(stages(), (std::vector<ipc::Json>{kAnalyzing, kNarrating, kComplete}));

  const auto sent = mistral_.requests();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& request : sent) EXPECT_EQ(request.header("Authorization"), "Bearer mk");
  // Bodies are compared as text, which fixes member order and number formatting too. Dumping the
  // prompt as a JSON string supplies the same escaping of quotes and newlines that the request
  // needs.
  EXPECT_EQ(
      sent[0].body,
      R"({"model":"pixtral-large-latest","messages":[{"role":"user","content":[{"type":"text","text":)" +
          ipc::Json(kFindingsPrompt).dump() +
          R"(},{"type":"image_url","image_url":{"url":"data:image/png;base64,)" + png_base64() +
          R"("}}]}],"max_tokens":4096,"temperature":0.2})");
  // The narration goes to a different model, and its content is a plain string instead of a list
  // of typed parts.
  EXPECT_EQ(sent[1].body,
            R"({"model":"mistral-large-latest","messages":[{"role":"user","content":)" +
                ipc::Json(kNarrationPrompt).dump() + R"(}],"max_tokens":1500,"temperature":0.7})");
}

TEST_F(Dossier, EachStageIsAnnouncedBeforeItsReplyArrives) {
  ScriptedReply held_findings = ScriptedReply::whole(200, vision_completion("[]"));
  // Holding the reply before its status line freezes the command between stages, so the events can
  // be read while the request is still pending.
  held_findings.hold_before_status = true;
  ScriptedReply held_narration = ScriptedReply::whole(200, vision_completion("ok"));
  held_narration.hold_before_status = true;
  replies({held_findings, held_narration});
  // Sent without waiting for the outcome, because the command cannot finish until this test
  // releases both replies.
  harness_.send("generate_investigation_dossier", args(png_base64()));
  ASSERT_TRUE(mistral_.wait_for_holds(1, kDossierLimit));
  EXPECT_EQ(stages(), (std::vector<ipc::Json>{kAnalyzing}));
  mistral_.release();
  // The second request is sent after the findings reply has been used, so waiting for it first
  // ties the following hold to the narration.
  ASSERT_TRUE(mistral_.wait_for_requests(2, kDossierLimit));
  ASSERT_TRUE(mistral_.wait_for_holds(1, kDossierLimit));
  EXPECT_EQ(stages(), (std::vector<ipc::Json>{kAnalyzing, kNarrating}));
  mistral_.release();
  ASSERT_TRUE(harness_.wait_for_replies(1, kDossierLimit));
  const ipc::Json dossier = harness_.replies().at(0).value;
  EXPECT_EQ(dossier["subject"], "General security investigation");
  // An empty array is a valid answer and yields no findings, unlike unreadable content, which
  // yields one fallback finding.
  EXPECT_EQ(dossier["findings"], ipc::Json::array());
  EXPECT_EQ(dossier["classification"], "CONFIDENTIAL");
  EXPECT_EQ(dossier["risk_assessment"], "LOW — No immediate threats detected");
  EXPECT_EQ(dossier["analyst_notes"], "0 findings extracted. 0 critical, 0 high severity.");
  const std::string narration = sent_body(mistral_.requests().at(1))["messages"][0]["content"];
  // With no findings the inserted text is empty, so the newline after "Findings:" meets the two
  // that precede "Write", three in a row.
  EXPECT_NE(narration.find("\nFindings:\n\n\nWrite a 3-5"), std::string::npos);
  const std::string asked =
      sent_body(mistral_.requests().at(0))["messages"][0]["content"][0]["text"];
  EXPECT_NE(asked.find("\nContext: General security investigation\n"), std::string::npos);
  EXPECT_EQ(stages().back(), kComplete);
}

TEST_F(Dossier, AThousandFindingsAreNumberedOnAndDatedBackAMinuteEach) {
  std::string many = "[";
  // Empty objects are enough here, since each one still becomes a finding with default members.
  for (int i = 0; i < 1000; ++i) many += i == 0 ? "{}" : ",{}";
  replies({ScriptedReply::whole(200, vision_completion(many + "]")),
           ScriptedReply::whole(200, vision_completion("ok"))});
  const ipc::Json findings =
      success("generate_investigation_dossier", args(png_base64()))["findings"];
  ASSERT_EQ(findings.size(), 1000u);
  EXPECT_EQ(findings[2]["id"], "F-003");
  EXPECT_EQ(findings[2]["timestamp"], "2026-06-07 00:03:09 UTC");
  // Numbers are padded to three digits but not cut to them: F-999 is followed by F-1000.
  EXPECT_EQ(findings[998]["id"], "F-999");
  EXPECT_EQ(findings[999]["id"], "F-1000");
  // Index 999 lies 999 minutes back, which is 16 h 39 min. Counted from 00:05:09 that crosses
  // midnight to 07:26:09 on the previous day.
  EXPECT_EQ(findings[999]["timestamp"], "2026-06-06 07:26:09 UTC");
}

TEST_F(Dossier, AFailedVisionReplyStopsAfterAnalyzingWithoutAskingForANarration) {
  // Expected texts are prefixes, because a parse failure may be followed by wording from the
  // parser. A status without a known reason phrase gets a placeholder, and an empty body leaves
  // nothing after the colon. Null content and an empty choices list give the same message.
  const std::pair<ScriptedReply, std::string> cases[] = {
      {ScriptedReply::whole(401, "bad key", "text/plain"),
       "Pixtral error (401 Unauthorized): bad key"},
      {ScriptedReply::whole(429, "slow down", "text/plain"),
       "Pixtral error (429 Too Many Requests): slow down"},
      {ScriptedReply::whole(599, "", "text/plain"), "Pixtral error (599 <unknown status code>): "},
      {ScriptedReply::whole(200, "<html>", "text/html"), "Failed to parse Pixtral response: "},
      {ScriptedReply::whole(200, R"({"choices":[{"message":{"content":null}}]})"),
       "Failed to parse Pixtral response: the reply holds no text content"},
      {ScriptedReply::whole(200, R"({"choices":[]})"),
       "Failed to parse Pixtral response: the reply holds no text content"},
  };
  for (const auto& [reply, text] : cases) {
    SCOPED_TRACE(text);
    // Clearing the recorded requests makes the count of 1 below apply to this case alone. The
    // events are not cleared, hence the starting size taken below.
    mistral_.clear();
    // The second reply is there so that a mistaken narration request would be answered and show up
    // in the request count.
    replies({reply, ScriptedReply::whole(200, vision_completion("never"))});
    const std::size_t before = events_.events().size();
    EXPECT_TRUE(failure("generate_investigation_dossier", args(png_base64())).starts_with(text));
    EXPECT_EQ(mistral_.requests().size(), 1u);
    ASSERT_EQ(events_.events().size(), before + 1);
    EXPECT_EQ(events_.events().back().second, kAnalyzing);
  }
}

TEST_F(Dossier, AnUnreachableOrUntrustedServiceReceivesNothing) {
  // This server speaks TLS with a certificate the client does not accept, so the connection fails
  // before an HTTP request, with its key and image, is sent.
  ScriptedHttpServer untrusted({.tls = true});
  untrusted.script("POST", kDossierPath, {ScriptedReply::whole(200, vision_completion("[]"))});
  for (const std::string& base :
       {untrusted.base_url(), "http://127.0.0.1:" + std::to_string(refused_port())}) {
    // The base address is replaced between calls within one fixture, so the command has to pick up
    // the current value for each call. It ends in /v1, the start of the scripted path.
    env_.set("HALVORIX_MISTRAL_API_BASE", base + "/v1");
    EXPECT_TRUE(failure("generate_investigation_dossier", args(png_base64()))
                    .starts_with("Pixtral request failed: "));
  }
  EXPECT_TRUE(untrusted.requests().empty());
}

TEST_F(Dossier, ANarrationThatFailsKeepsTheDossier) {
  // Two fallbacks are told apart: this one for an error status or a reply that does not come, the
  // next for a 200 whose body cannot be read as a completion.
  const std::string unavailable = "Unable to generate narration. Review the findings above.";
  const std::string failed = "Briefing generation failed — please review findings manually.";
  ScriptedReply stalled = ScriptedReply::whole(200, vision_completion("late"));
  // This test never releases the hold, so the case has to end without the scripted status
  // arriving.
  stalled.hold_before_status = true;
  const std::pair<ScriptedReply, std::string> cases[] = {
      {ScriptedReply::whole(500, "oops", "text/plain"), unavailable},
      {ScriptedReply::whole(200, "not json", "text/plain"), failed},
      {ScriptedReply::whole(200, R"({"choices":[{"message":{}}]})"), failed},
      {ScriptedReply::pieces({BodyStep::send("{\"cho"), BodyStep::close()}, "application/json"),
       failed},
      {stalled, unavailable},
  };
  provider(ollama_.base_url(), 1);
  for (const auto& [narration, narrative] : cases) {
    SCOPED_TRACE(narrative);
    mistral_.clear();
    replies(
        {ScriptedReply::whole(200, vision_completion(R"([{"severity":"critical"}])")), narration});
    const std::size_t before = events_.events().size();
    const ipc::Json dossier = success("generate_investigation_dossier", args(png_base64()));
    EXPECT_EQ(dossier["narrative"], narrative);
    EXPECT_EQ(dossier["classification"], "TOP SECRET");
    EXPECT_EQ(dossier["findings"].size(), 1u);
    // Three events per call: "complete" is announced even though the narration failed, because the
    // dossier itself is delivered.
    EXPECT_EQ(events_.events().size(), before + 3);
  }
}

TEST_F(Dossier, TwoDossiersAtOnceAreBothAnswered) {
  ScriptedReply held = ScriptedReply::whole(200, vision_completion("[]"));
  held.hold_before_status = true;
  // Both findings replies are held, while the narration reply is not. The narratives are not
  // checked here.
  replies({held, held, ScriptedReply::whole(200, vision_completion("ok"))});
  harness_.send("generate_investigation_dossier", args(png_base64(), "one"));
  harness_.send("generate_investigation_dossier", args(png_base64(), "two"));
  // Two holds at the same moment show that the commands overlap; if the second waited for the
  // first to finish, this would time out.
  ASSERT_TRUE(mistral_.wait_for_holds(2, kDossierLimit));
  mistral_.release();
  mistral_.release();
  ASSERT_TRUE(harness_.wait_for_replies(2, kDossierLimit));
  std::vector<std::string> subjects;
  for (const auto& reply : harness_.replies()) {
    EXPECT_EQ(reply.outcome, ipc::Outcome::Success);
    subjects.push_back(reply.value["subject"]);
  }
  // Replies may come back in either order, so the subjects are sorted before comparison.
  std::ranges::sort(subjects);
  EXPECT_EQ(subjects, (std::vector<std::string>{"one", "two"}));
  // Three progress events for each of the two dossiers.
  EXPECT_EQ(events_.events().size(), 6u);
}

TEST_F(Dossier, NoKeyOrARefusedImageSendsAndEmitsNothing) {
  EXPECT_EQ(failure("generate_investigation_dossier", args("%%%")),
            "Image is not valid Base64: invalid character '%' at offset 0");
  // Valid Base64 is not enough: the decoded bytes must also be one of the four accepted image
  // types.
  EXPECT_EQ(failure("generate_investigation_dossier", args(platform::base64_encode("<svg/>"))),
            "Unsupported image type: only PNG, JPEG, WebP and GIF images can be analyzed");
  ASSERT_TRUE(agent::delete_api_key(KeyService::Mistral));
  // The same bad image now reports the missing key, which shows that the key is checked before the
  // image is decoded.
  EXPECT_EQ(failure("generate_investigation_dossier", args("%%%")),
            "Mistral API key required for investigation dossier");
  EXPECT_TRUE(mistral_.requests().empty());
  EXPECT_TRUE(events_.events().empty());
}

}  // namespace
}  // namespace hx::test
