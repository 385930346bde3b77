/*
 * Builds the dossier in one blocking pass: the key and the image are checked, the vision model is
 * asked for findings, the findings are numbered and rated, and the rating and their text go into a
 * second request for the briefing. The two requests treat failure differently. Without findings
 * there is no dossier, so a failure of the first ends the build, while a failed second one mostly
 * leaves a fixed sentence as the narrative. Progress events go to the pages between the steps, and
 * the steps share nothing but the dossier under construction and one client.
 */
#include "modules/agent/dossier.h"

#include <chrono>
#include <utility>
#include <vector>

#include "core/text/unicode_text.h"
#include "ipc/encode.h"
#include "ipc/json.h"
#include "modules/agent/agent_client.h"
#include "modules/agent/api_keys.h"
#include "modules/agent/completion_content.h"
#include "modules/agent/dossier_text.h"
#include "modules/agent/model_reply.h"
#include "modules/agent/page_events.h"
#include "modules/agent/vision_requests.h"
#include "platform/clock.h"
#include "platform/time_text.h"

namespace hx::agent {
namespace {

constexpr float kFindingsTemperature = 0.2F;
constexpr float kNarrationTemperature = 0.7F;
constexpr std::string_view kNarrationModel = "mistral-large-latest";
constexpr std::string_view kVisionFailed = "Pixtral request failed: ";
constexpr std::string_view kUnreadable = "Failed to parse Pixtral response: ";
// Stands in when no successful reply was had: the request could not be built or opened, or its
// status was not a success. kNoBriefing is for a success status whose body could not be read or
// holds no text content.
constexpr std::string_view kNoNarration =
    "Unable to generate narration. Review the findings above.";
constexpr std::string_view kNoBriefing =
    "Briefing generation failed \u2014 please review findings manually.";

void progress(std::string stage, std::string message) {
  emit_to_pages(kDossierProgressEvent,
                ipc::encode(DossierProgress{std::move(stage), std::move(message)}));
}

// "%Y-%m-%d %H:%M:%S UTC"
std::string utc_text(platform::SystemTime t) {
  return platform::to_plain_utc(t) + " UTC";
}

// "HLX-%Y%m%d-%H%M%S"
std::string case_id_at(platform::SystemTime t) {
  // Digits pass through, the space becomes a hyphen, and hyphens and colons are dropped:
  // "2031-04-05 16:07:08" gives "HLX-20310405-160708".
  std::string id = "HLX-";
  for (const char c : platform::to_plain_utc(t)) {
    if (c == ' ')
      id += '-';
    else if (c != '-' && c != ':')
      id += c;
  }
  return id;
}

// One user message carries the whole prompt; there is no system message and no earlier turn, so
// what the model is to know must be in `prompt`.
std::string narration_body(std::string_view prompt) {
  ipc::Json message = ipc::Json::object();
  message["role"] = "user";
  message["content"] = prompt;
  ipc::Json body = ipc::Json::object();
  body["model"] = kNarrationModel;
  body["messages"] = ipc::Json::array({std::move(message)});
  body["max_tokens"] = 1500;
  body["temperature"] = ipc::json_float(kNarrationTemperature);
  return ipc::to_compact(body);
}

// The vision model's content, or the command's failure.
std::expected<std::string, std::string> ask_for_findings(const platform::HttpClient& http,
                                                         const std::string& key,
                                                         std::string_view data_url,
                                                         std::string_view subject) {
  auto request = mistral_request(
      key, vision_body(findings_prompt(subject), data_url, kFindingsTemperature, false));
  if (!request) return std::unexpected(refusal_text(request.error(), kVisionFailed));
  auto exchange = http.open(*request);
  if (!exchange) return std::unexpected(std::string(kVisionFailed) + exchange.error().description);
  // The status is looked at before the body is read as a model reply, since an error body need not
  // be a completion. Its bytes are made valid UTF-8 because they become part of the failure text.
  if (const int status = exchange->status(); !platform::is_success_status(status)) {
    const std::string body = core::lossy_utf8(failed_reply_body(*exchange));
    return std::unexpected("Pixtral error (" + platform::status_text(status) + "): " + body);
  }
  auto body = read_model_reply(*exchange);
  if (!body) return std::unexpected(body.error().text(kVisionFailed));
  // Failures from here on carry the parse prefix: the service did answer, but not with a document
  // that can be used.
  auto document = ipc::parse_strict(*body);
  if (!document) return std::unexpected(std::string(kUnreadable) + document.error());
  const ipc::Json* content = completion_content(*document);
  if (!content)
    return std::unexpected(std::string(kUnreadable) + "the reply holds no text content");
  // The text is copied out, as the parsed document ends with this function.
  return content->get<std::string>();
}

// HALVO's briefing, or one of the two texts that stand in for it; a reply past the size limit
// fails the dossier, as it fails every other command.
std::expected<std::string, std::string> ask_for_narration(const platform::HttpClient& http,
                                                          const std::string& key,
                                                          std::string_view prompt) {
  auto request = mistral_request(key, narration_body(prompt));
  // A value, not an unexpected: the findings already gathered are kept and only the narrative is
  // replaced.
  if (!request) return std::string(kNoNarration);
  auto exchange = http.open(*request);
  if (!exchange || !platform::is_success_status(exchange->status()))
    return std::string(kNoNarration);
  auto body = read_model_reply(*exchange);
  // The size limit is tested before the other read failures, which fall through to kNoBriefing
  // below.
  if (!body && body.error().too_large) return std::unexpected(body.error().text());
  // After a failed read the expected is default-constructed, which holds a null JSON value and no
  // error, so completion_content is called on that null as well.
  auto document = body ? ipc::parse_strict(*body) : std::expected<ipc::Json, std::string>{};
  const ipc::Json* content = document ? completion_content(*document) : nullptr;
  return content ? content->get<std::string>() : std::string(kNoBriefing);
}

// Numbers the findings and dates them back from the analysis time, a minute apart.
void number_findings(std::vector<DossierFinding>& findings, platform::SystemTime analysed) {
  // The first finding gets the analysis time itself and later ones go back in time: with an
  // analysis at 12:00:00, F-001 is dated 12:00:00 and F-003 11:58:00. The times are made here and
  // say nothing about when the thing in the image happened.
  for (std::size_t i = 0; i < findings.size(); ++i) {
    findings[i].id = finding_id(i + 1);
    findings[i].timestamp = utc_text(analysed - std::chrono::minutes(i));
  }
}

}  // namespace

std::expected<InvestigationDossier, std::string> build_investigation_dossier(
    const std::string& image_base64, const std::optional<std::string>& context) {
  // The key and the image are checked before the first progress event, so a refusal of either
  // reaches the caller without an event having been sent.
  auto key = read_mistral_key();
  if (!key) return std::unexpected("Mistral API key required for investigation dossier");
  auto url = image_data_url(image_base64);
  if (!url) return std::unexpected(std::move(url.error()));
  InvestigationDossier dossier;
  // The general subject replaces an absent context only; an empty string that was passed stays
  // empty.
  dossier.subject = context.value_or("General security investigation");
  dossier.case_id = case_id_at(platform::clock().now());
  dossier.created_at = utc_text(platform::clock().now());
  progress("analyzing", "Pixtral is examining the evidence...");

  // One pair is taken for both requests, so both go through the same client.
  const AgentPair pair = agent_client();
  auto content = ask_for_findings(pair.client->http, *key, *url, dossier.subject);
  if (!content) return std::unexpected(std::move(content.error()));
  dossier.findings = read_findings(*content);
  number_findings(dossier.findings, platform::clock().now());
  // The rating has to be made before the narration request, whose prompt quotes the classification
  // and the risk assessment.
  const CaseRating rating = rate_case(dossier.findings);
  dossier.risk_assessment = rating.risk_assessment;
  dossier.classification = rating.classification;
  progress("narrating", "Composing intelligence briefing...");

  auto narrative =
      ask_for_narration(pair.client->http, *key,
                        narration_prompt(dossier.case_id, rating, findings_text(dossier.findings)));
  // Only a reply past the size limit arrives here as a failure; the other failures have become a
  // fixed narrative by now.
  if (!narrative) return std::unexpected(std::move(narrative.error()));
  dossier.narrative = std::move(*narrative);
  progress("complete", "Dossier ready.");
  dossier.analyst_notes = analyst_notes(dossier.findings);
  return dossier;
}

}  // namespace hx::agent
