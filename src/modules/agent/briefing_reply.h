#pragma once
// The model's answer to the briefing prompt: JSON with a headline, a mood and the narrative, as
// asked, or whatever else it wrote, which still makes a briefing.

#include <string>
#include <string_view>

namespace hx::agent {

struct BriefingReply {
  std::string headline;
  std::string mood;
  std::string narrative;
};

// The three texts: each string member of a JSON object (the last of a repeated key), else its
// fall-back: the reply out of its fences (FenceRule::EveryEnd) as narrative, "calm" as mood, and
// "Status Report" as headline, or "System Status Report" when the reply is no JSON at all (prose,
// text after the object, blank).
BriefingReply read_briefing_reply(std::string_view content);

}  // namespace hx::agent
