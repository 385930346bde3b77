/*
 * Steps into a parsed reply one level at a time, checking each type first, so a misshapen body
 * gives null.
 */
#include "modules/agent/completion_content.h"

namespace hx::agent {

const ipc::Json* completion_content(const ipc::Json& document) {
  if (!document.is_object()) return nullptr;
  auto choices = document.find("choices");
  if (choices == document.end() || !choices->is_array() || choices->empty()) return nullptr;
  const ipc::Json& choice = (*choices)[0];
  if (!choice.is_object()) return nullptr;
  auto message = choice.find("message");
  if (message == choice.end() || !message->is_object()) return nullptr;
  auto content = message->find("content");
  if (content == message->end() || !content->is_string()) return nullptr;
  // Points into `document`, so it is valid only while that lives unchanged.
  return &*content;
}

}  // namespace hx::agent
