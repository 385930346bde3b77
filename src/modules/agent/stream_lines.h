#pragma once
// A streamed reply arrives in chunks that cut anywhere: inside a line, inside a CR LF pair, inside
// a UTF-8 character. The splitter keeps what follows the last line feed for the next chunk and
// hands out only whole lines, so a line (and a character) cut in two is read once, whole.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hx::agent {

// The longest line a reply may hold: far beyond any piece of text a model sends at once, short
// enough that a server that never ends its line cannot fill the memory.
inline constexpr std::size_t kMaxStreamLine = 16 * 1024 * 1024;

class LineSplitter {
 public:
  // The lines this chunk completes, in order: each without its line feed and without a carriage
  // return right before it, decoded as UTF-8 with every ill-formed part replaced by U+FFFD.
  // Fails when the unfinished line grows past kMaxStreamLine.
  [[nodiscard]] std::expected<std::vector<std::string>, std::string> feed(std::string_view chunk);
  // What followed the last line feed, as the body's last line, when anything did.
  [[nodiscard]] std::optional<std::string> finish();

 private:
  std::string pending_;
};

}  // namespace hx::agent
