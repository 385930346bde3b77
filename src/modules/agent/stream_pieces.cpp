#include "modules/agent/stream_pieces.h"

#include "ipc/json.h"

namespace hx::agent {
namespace {

const ipc::Json* member(const ipc::Json* object, const char* name) {
  if (object == nullptr || !object->is_object()) return nullptr;
  auto found = object->find(name);
  return found == object->end() ? nullptr : &*found;
}

const ipc::Json* first_choice(const ipc::Json& document) {
  const ipc::Json* choices = member(&document, "choices");
  if (choices == nullptr || !choices->is_array() || choices->empty()) return nullptr;
  return &(*choices)[0];
}

}  // namespace

StreamPiece read_mistral_line(std::string_view line) {
  constexpr std::string_view kData = "data: ";
  if (line.starts_with(kData)) line.remove_prefix(kData.size());
  if (line == "[DONE]") return {std::nullopt, false, true};
  auto document = ipc::parse_strict(line);
  if (!document) return {};
  StreamPiece piece;
  const ipc::Json* choice = first_choice(*document);
  const ipc::Json* content = member(member(choice, "delta"), "content");
  if (content != nullptr && content->is_string() && !content->get_ref<const std::string&>().empty())
    piece.content = content->get<std::string>();
  const ipc::Json* finish = member(choice, "finish_reason");
  piece.stop = finish != nullptr && finish->is_string() && *finish == "stop";
  return piece;
}

StreamPiece read_ollama_line(std::string_view line) {
  auto document = ipc::parse_strict(line);
  if (!document) return {};
  StreamPiece piece;
  const ipc::Json* content = member(member(&*document, "message"), "content");
  if (content != nullptr && content->is_string()) piece.content = content->get<std::string>();
  const ipc::Json* done = member(&*document, "done");
  piece.done = done != nullptr && done->is_boolean() && done->get<bool>();
  piece.stop = piece.done;
  return piece;
}

}  // namespace hx::agent
