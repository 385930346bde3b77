#pragma once
// The failure text of an internal result that a test expects to fail.

#include <expected>
#include <string>

namespace hx::test {

// "" when the result succeeded, so a comparison with the expected text fails visibly.
template <class T>
std::string failure_of(const std::expected<T, std::string>& result) {
  return result ? "" : result.error();
}

}  // namespace hx::test
