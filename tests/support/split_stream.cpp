/*
 * Feeds the pieces in order to a single splitter, so a line cut between two pieces can be joined.
 * The first error ends the run and drops the lines gathered so far.
 */
#include "support/split_stream.h"

#include "modules/agent/stream_lines.h"

namespace hx::test {

std::expected<std::vector<std::string>, std::string> lines_of_pieces(
    const std::vector<std::string>& pieces) {
  agent::LineSplitter splitter;
  std::vector<std::string> lines;
  for (const auto& piece : pieces) {
    auto complete = splitter.feed(piece);
    if (!complete) return std::unexpected(complete.error());
    lines.insert(lines.end(), complete->begin(), complete->end());
  }
  if (auto last = splitter.finish()) lines.push_back(std::move(*last));
  return lines;
}

}  // namespace hx::test
