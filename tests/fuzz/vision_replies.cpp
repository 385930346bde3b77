// What the vision features read from outside: an image's Base64 text from a page, one line of the
// vision model's stream, and the findings in its reply. An accepted image decodes, fits and has a
// known signature; a line gives a text or nothing; the findings are never lost.

#include <string>

#include "fuzz_input.h"
#include "modules/agent/dossier_text.h"
#include "modules/agent/model_reply.h"
#include "modules/agent/stream_pieces.h"
#include "platform/base64.h"
#include "platform/image_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  const std::string_view text = fuzz::as_text(data, size);

  if (auto type = platform::check_base64_image(text)) {
    auto bytes = platform::base64_decode(text);
    fuzz::require(bytes.has_value(), "an accepted image decodes");
    fuzz::require(bytes->size() <= platform::kMaxImageBytes, "an accepted image fits the limit");
    fuzz::require(platform::image_media_type(*bytes) == *type, "the type is the signature's");
  } else {
    fuzz::require(!type.error().empty(), "a refusal says why");
  }

  const auto piece = agent::read_pixtral_line(text);
  if (text == "[DONE]" || text == "data: [DONE]" || text == "data: " || text.empty())
    fuzz::require(!piece, "an empty line and [DONE] say nothing");

  const auto findings = agent::read_findings(text);
  fuzz::require(!findings.empty() ||
                    agent::strip_code_fences(text, agent::FenceRule::EveryEnd).starts_with('['),
                "only an array holds no findings");
  for (const auto& finding : findings)
    fuzz::require(!finding.category.empty() || text.find("category") != std::string_view::npos,
                  "a category is the model's or info");
  const agent::CaseRating rating = agent::rate_case(findings);
  fuzz::require(!rating.classification.empty(), "every case has a classification");
  (void)agent::narration_prompt("HLX-1", rating, agent::findings_text(findings));
  return 0;
}
