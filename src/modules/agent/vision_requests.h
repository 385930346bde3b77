#pragma once
// What goes to Mistral's vision model: the checked image as a data URL of its own type, beside a
// text, in one user message.

#include <expected>
#include <string>
#include <string_view>

#include "modules/agent/chat_requests.h"

namespace hx::agent {

inline constexpr std::string_view kVisionModel = "pixtral-large-latest";

// "data:<type>;base64," and the image text unchanged, once the image passes the platform's image
// check; else the check's refusal.
[[nodiscard]] std::expected<std::string, std::string> image_data_url(std::string_view base64);

// {"model","messages":[{"role":"user","content":[{"type":"text","text"},{"type":"image_url",
// "image_url":{"url"}}]}],"max_tokens":4096,"temperature"} and "stream":true when streamed.
std::string vision_body(std::string_view prompt, std::string_view data_url, float temperature,
                        bool stream);

}  // namespace hx::agent
