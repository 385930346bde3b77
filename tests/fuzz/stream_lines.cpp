// A streamed reply cut into pieces anywhere: the lines read are the same however the body was cut,
// and each is valid UTF-8 without a line feed.

#include <expected>
#include <string>
#include <vector>

#include "core/text/unicode_text.h"
#include "fuzz_input.h"
#include "modules/agent/stream_lines.h"

namespace {

// The lines of a body that arrived in these pieces, fed through one splitter as the stream reader
// feeds them.
std::expected<std::vector<std::string>, std::string> lines_of(
    const std::vector<std::string>& pieces) {
  hx::agent::LineSplitter splitter;
  std::vector<std::string> lines;
  for (const auto& piece : pieces) {
    auto complete = splitter.feed(piece);
    if (!complete) return std::unexpected(complete.error());
    lines.insert(lines.end(), complete->begin(), complete->end());
  }
  if (auto last = splitter.finish()) lines.push_back(std::move(*last));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  if (size == 0) return 0;
  // The first byte chooses where the body is cut: every `step` bytes.
  const std::size_t step = 1 + data[0] % 7;
  const std::string_view body = fuzz::as_text(data + 1, size - 1);
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < body.size(); at += step) pieces.emplace_back(body.substr(at, step));
  const auto whole = lines_of({std::string(body)});
  const auto cut = lines_of(pieces);
  fuzz::require(whole.has_value() == cut.has_value(), "cutting changes no failure");
  if (!whole) return 0;
  fuzz::require(*whole == *cut, "cutting changes no line");
  for (const std::string& line : *whole) {
    fuzz::require(core::is_valid_utf8(line), "a line is valid UTF-8");
    fuzz::require(line.find('\n') == std::string::npos, "a line holds no line feed");
  }
  return 0;
}
