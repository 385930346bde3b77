// The model's reply to the briefing prompt: any text gives a headline, a mood and a narrative;
// a reply that is no JSON keeps the prose whole, and one that is JSON but no object gets every
// fall-back.

#include <string>

#include "core/text/unicode_text.h"
#include "fuzz_input.h"
#include "ipc/json.h"
#include "modules/agent/briefing_reply.h"
#include "modules/agent/model_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  const std::string_view content = fuzz::as_text(data, size);
  const agent::BriefingReply read = agent::read_briefing_reply(content);
  const std::string cleaned(agent::strip_code_fences(content, agent::FenceRule::EveryEnd));
  fuzz::require(core::trim_unicode_space(cleaned).size() == cleaned.size(),
                "the cleaned reply has no white space at its ends");
  auto value = ipc::parse_strict(cleaned);
  if (!value) {
    fuzz::require(
        read.headline == "System Status Report" && read.mood == "calm" && read.narrative == cleaned,
        "prose is the narrative");
  } else if (!value->is_object()) {
    fuzz::require(
        read.headline == "Status Report" && read.mood == "calm" && read.narrative == cleaned,
        "a value that is no object has no members");
  }
  if (core::is_valid_utf8(content))
    fuzz::require(core::is_valid_utf8(read.headline) && core::is_valid_utf8(read.mood) &&
                      core::is_valid_utf8(read.narrative),
                  "text in, text out");
  const agent::BriefingReply again = agent::read_briefing_reply(content);
  fuzz::require(again.headline == read.headline && again.mood == read.mood &&
                    again.narrative == read.narrative,
                "reading repeats");
  return 0;
}
