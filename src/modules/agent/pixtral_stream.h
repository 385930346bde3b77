#pragma once
// Free-form image analysis: one image and a question to Mistral's vision model, every piece of
// the answer pushed to the pages as "pixtral-stream" the moment its line is read.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace hx::agent {

inline constexpr std::string_view kPixtralStreamEvent = "pixtral-stream";

// The whole answer, or "Mistral API key required for Pixtral vision analysis", the image check's
// refusal, "Pixtral API request failed: ...", "Pixtral API error (...): body" or "Pixtral stream
// error: ...". Without a prompt the default forensic question is asked. Blocks its thread while
// the answer streams; the pieces pushed before a failure stay pushed, and only a whole answer is
// followed by the final {"content":"","done":true}.
[[nodiscard]] std::expected<std::string, std::string> analyze_image_with_pixtral(
    const std::string& image_base64, const std::optional<std::string>& prompt);

}  // namespace hx::agent
