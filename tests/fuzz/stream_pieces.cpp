// One line of a streamed reply as Mistral's server-sent events and as Ollama's JSON lines read it:
// any text gives an answer, a Mistral piece is never empty, and an Ollama stop is its done flag.

#include <string>

#include "fuzz_input.h"
#include "modules/agent/stream_pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  const std::string_view line = fuzz::as_text(data, size);
  const agent::StreamPiece mistral = agent::read_mistral_line(line);
  fuzz::require(!mistral.content || !mistral.content->empty(), "a Mistral piece carries text");
  fuzz::require(!mistral.done, "a Mistral piece is never done");
  if (line == "data: [DONE]" || line == "[DONE]")
    fuzz::require(mistral.stop && !mistral.content, "[DONE] stops");
  const agent::StreamPiece ollama = agent::read_ollama_line(line);
  fuzz::require(ollama.stop == ollama.done, "an Ollama line stops exactly when it is done");
  const agent::StreamPiece again = agent::read_ollama_line(line);
  fuzz::require(again.content == ollama.content && again.done == ollama.done, "reading repeats");
  return 0;
}
