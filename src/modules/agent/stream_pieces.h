#pragma once
// What one line of a streamed reply says: Mistral's server-sent events ("data: {json}" and
// "data: [DONE]") and Ollama's JSON lines. Lines that are no JSON, or carry no text, say nothing.

#include <optional>
#include <string>
#include <string_view>

namespace hx::agent {

struct StreamPiece {
  std::optional<std::string> content;  // text to add to the reply and push
  bool done = false;                   // Ollama: the line's own "done" flag when it is a boolean
  bool stop = false;                   // the reply has ended: the rest of this chunk is dropped
};

// A Mistral line: "data: " taken off when present; "[DONE]" stops; else choices[0].delta.content
// when it is a non-empty text, and a stop when choices[0].finish_reason is "stop".
StreamPiece read_mistral_line(std::string_view line);

// A Pixtral line: "data: " taken off once when present; an empty rest or "[DONE]" says nothing,
// and nothing stops the reading; else choices[0].delta.content when it is a text, even an empty
// one.
std::optional<std::string> read_pixtral_line(std::string_view line);

// An Ollama line: message.content when it is a text (an empty one too), and a stop when the
// line's "done" is true.
StreamPiece read_ollama_line(std::string_view line);

}  // namespace hx::agent
