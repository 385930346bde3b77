/*
 * Builds the failure texts that the decoder templates in the header wrap in std::unexpected. Each
 * function only formats its arguments, so the readers decide which check failed, and the document
 * reader can append a position to the finished text.
 */
#include "ipc/decode.h"

#include <fmt/format.h>

namespace hx::ipc {

std::string invalid_type(const Json& received, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_received(received), expected);
}

std::string invalid_value(const Json& received, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_received(received), expected);
}

// The count is what arrived, not what was wanted: one item for a three-field record R gives
// "invalid length 1, expected struct R with 3 elements".
std::string invalid_length(std::size_t count, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", count, expected);
}

std::string unknown_variant(std::string_view name, const std::vector<std::string_view>& variants) {
  std::string expected;
  switch (variants.size()) {
    case 0:
      expected = "there are no variants";
      break;
    case 1:
      expected = fmt::format("`{}`", variants[0]);
      break;
    case 2:
      expected = fmt::format("`{}` or `{}`", variants[0], variants[1]);
      break;
    default:
      expected = "one of ";
      for (std::size_t i = 0; i < variants.size(); ++i) {
        // The separator goes before each name but the first, so three names give "one of `A`, `B`,
        // `C`".
        if (i) expected += ", ";
        expected += fmt::format("`{}`", variants[i]);
      }
  }
  // With no variants the text already reads as a clause, so "expected" is left out.
  if (variants.empty()) return fmt::format("unknown variant `{}`, {}", name, expected);
  return fmt::format("unknown variant `{}`, expected {}", name, expected);
}

std::string struct_with_elements(std::string_view name, std::size_t count) {
  return fmt::format("struct {} with {} element{}", name, count, count == 1 ? "" : "s");
}

std::string missing_field(std::string_view name) {
  return fmt::format("missing field `{}`", name);
}

std::string duplicate_field(std::string_view name) {
  return fmt::format("duplicate field `{}`", name);
}

// Names the limit, not the received size; exactly max bytes still passes the bounded reader.
std::string longer_than_bytes(std::size_t max) {
  return fmt::format("longer than {} bytes", max);
}

std::string more_than_items(std::size_t max) {
  return fmt::format("more than {} items", max);
}

}  // namespace hx::ipc
