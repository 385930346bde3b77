// A streamed reply cut into pieces anywhere: the lines read are the same however the body was cut,
// and each is valid UTF-8 without a line feed.

#include <string>
#include <vector>

#include "core/text/unicode_text.h"
#include "fuzz_input.h"
#include "support/split_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  if (size == 0) return 0;
  // The first byte chooses where the body is cut: every `step` bytes.
  const std::size_t step = 1 + data[0] % 7;
  const std::string_view body = fuzz::as_text(data + 1, size - 1);
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < body.size(); at += step) pieces.emplace_back(body.substr(at, step));
  const auto whole = test::lines_of_pieces({std::string(body)});
  const auto cut = test::lines_of_pieces(pieces);
  fuzz::require(whole.has_value() == cut.has_value(), "cutting changes no failure");
  if (!whole) return 0;
  fuzz::require(*whole == *cut, "cutting changes no line");
  for (const std::string& line : *whole) {
    fuzz::require(core::is_valid_utf8(line), "a line is valid UTF-8");
    fuzz::require(line.find('\n') == std::string::npos, "a line holds no line feed");
  }
  return 0;
}
