/*
 * Cuts a byte stream into decoded lines, carrying the unfinished tail as raw bytes in pending_.
 * Feed the chunks in order, then call finish once for a last line that has no line feed.
 */
#include "modules/agent/stream_lines.h"

#include <fmt/format.h>

#include "core/text/unicode_text.h"

namespace hx::agent {

namespace {

std::string too_long() {
  return fmt::format("a line of the reply is longer than {} bytes", kMaxStreamLine);
}

}  // namespace

std::expected<std::vector<std::string>, std::string> LineSplitter::feed(std::string_view chunk) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = chunk.find('\n'); end != std::string_view::npos;
       end = chunk.find('\n', start)) {
    // The line feed and a carriage return before it are not part of the line's length.
    if (pending_.size() + (end - start) > kMaxStreamLine + 1) return std::unexpected(too_long());
    pending_.append(chunk.substr(start, end - start));
    // The test looks at pending_, not the chunk, so a carriage return that ended the previous
    // chunk is still found: "a\r" then "\nb" yields "a".
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    lines.push_back(core::lossy_utf8(pending_));
    pending_.clear();
    start = end + 1;
  }
  pending_.append(chunk.substr(start));
  // The extra byte leaves room for a carriage return whose line feed has not arrived yet.
  if (pending_.size() > kMaxStreamLine + 1) return std::unexpected(too_long());
  return lines;
}

std::optional<std::string> LineSplitter::finish() {
  if (pending_.empty()) return std::nullopt;
  std::string last = core::lossy_utf8(pending_);
  pending_.clear();
  return last;
}

}  // namespace hx::agent
