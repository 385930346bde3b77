// The language model's replies to the security questions: an analysis read or refused with the
// trimmed reply, and recommendations that never fail, never more than the reply's lines when it
// is no JSON array.

#include <algorithm>
#include <string>

#include "fuzz_input.h"
#include "ipc/encode.h"
#include "ipc/json.h"
#include "modules/agent/security_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  const std::string_view reply = fuzz::as_text(data, size);

  auto analysis = agent::read_security_analysis(reply);
  if (analysis) {
    const std::string written = ipc::to_compact(ipc::encode(*analysis));
    auto again = agent::read_security_analysis(written);
    fuzz::require(again.has_value(), "an analysis written is read back");
    fuzz::require(ipc::to_compact(ipc::encode(*again)) == written, "and reads back equal");
  } else {
    fuzz::require(analysis.error().starts_with("Failed to parse AI response. Raw response: "),
                  "a refusal shows the reply");
  }

  const auto texts = agent::read_recommendations(reply);
  if (reply.find('[') == std::string_view::npos) {
    const auto lines = static_cast<std::size_t>(std::ranges::count(reply, '\n')) + 1;
    fuzz::require(texts.size() <= lines, "no more texts than lines");
  }
  return 0;
}
