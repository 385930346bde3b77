/*
 * Prepares an image and a prompt for the vision model. The image is checked and wrapped as a data
 * URL first, and that URL then goes into the JSON body with the prompt ahead of it.
 */
#include "modules/agent/vision_requests.h"

#include <utility>

#include "ipc/json.h"
#include "platform/image_check.h"

namespace hx::agent {

std::expected<std::string, std::string> image_data_url(std::string_view base64) {
  auto type = platform::check_base64_image(base64);
  if (!type) return std::unexpected(std::move(type.error()));
  std::string url = "data:";
  // The 8 is the length of ";base64,". For "image/png" that makes 5 + 9 + 8 = 22 characters before
  // the image text, so a large image is copied without regrowing the string.
  url.reserve(url.size() + type->size() + 8 + base64.size());
  ((url += *type) += ";base64,") += base64;
  return url;
}

std::string vision_body(std::string_view prompt, std::string_view data_url, float temperature,
                        bool stream) {
  ipc::Json image = ipc::Json::object();
  image["type"] = "image_url";
  image["image_url"] = ipc::Json{{"url", data_url}};
  ipc::Json text = ipc::Json::object();
  text["type"] = "text";
  text["text"] = prompt;
  ipc::Json message = ipc::Json::object();
  message["role"] = "user";
  message["content"] = ipc::Json::array({std::move(text), std::move(image)});
  ipc::Json body = ipc::Json::object();
  body["model"] = kVisionModel;
  body["messages"] = ipc::Json::array({std::move(message)});
  body["max_tokens"] = 4096;
  body["temperature"] = ipc::json_float(temperature);
  // When not streaming, the member is left out instead of being sent as false.
  if (stream) body["stream"] = true;
  return ipc::to_compact(body);
}

}  // namespace hx::agent
