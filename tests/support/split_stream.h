#pragma once
// A streamed body's lines as the stream reader hands them over, however the body was cut.

#include <expected>
#include <string>
#include <vector>

namespace hx::test {

// The lines of a body that arrived in these pieces, fed through one line splitter.
std::expected<std::vector<std::string>, std::string> lines_of_pieces(
    const std::vector<std::string>& pieces);

}  // namespace hx::test
