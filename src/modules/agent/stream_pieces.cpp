/*
 * Reads one line of a streamed model reply into the text it adds and, for two of the formats,
 * whether the reply has ended. The readers share lookups that answer null for a missing or wrongly
 * typed member, so an unexpected shape yields no text instead of an error. Nothing is remembered
 * between lines.
 */
#include "modules/agent/stream_pieces.h"

#include "ipc/json.h"

namespace hx::agent {
namespace {

// A null object gives null back, so lookups can be nested without a test at each level. The result
// points into the document, which must outlive it.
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

std::optional<std::string> delta_content(const ipc::Json& document) {
  const ipc::Json* content = member(member(first_choice(document), "delta"), "content");
  if (content == nullptr || !content->is_string()) return std::nullopt;
  return content->get<std::string>();
}

constexpr std::string_view kData = "data: ";

}  // namespace

StreamPiece read_mistral_line(std::string_view line) {
  if (line.starts_with(kData)) line.remove_prefix(kData.size());
  // This must come before the parse: the marker is not valid JSON and would otherwise be dropped
  // as an empty piece.
  if (line == "[DONE]") return {std::nullopt, false, true};
  auto document = ipc::parse_strict(line);
  if (!document) return {};
  StreamPiece piece;
  if (auto content = delta_content(*document); content && !content->empty())
    piece.content = std::move(content);
  // Read independently of the content, since one line can carry both: a delta of "Hi" with the
  // reason "stop" gives the text and ends the reply. Another reason, such as "length", does not
  // set stop.
  const ipc::Json* finish = member(first_choice(*document), "finish_reason");
  piece.stop = finish != nullptr && finish->is_string() && *finish == "stop";
  return piece;
}

std::optional<std::string> read_pixtral_line(std::string_view line) {
  if (line.starts_with(kData)) line.remove_prefix(kData.size());
  if (line.empty() || line == "[DONE]") return std::nullopt;
  auto document = ipc::parse_strict(line);
  if (!document) return std::nullopt;
  return delta_content(*document);
}

StreamPiece read_ollama_line(std::string_view line) {
  auto document = ipc::parse_strict(line);
  if (!document) return {};
  StreamPiece piece;
  const ipc::Json* content = member(member(&*document, "message"), "content");
  // Content is kept even when done is true, so text on the closing line is not lost.
  if (content != nullptr && content->is_string()) piece.content = content->get<std::string>();
  const ipc::Json* done = member(&*document, "done");
  piece.done = done != nullptr && done->is_boolean() && done->get<bool>();
  piece.stop = piece.done;
  return piece;
}

}  // namespace hx::agent
