#pragma once
// A typed member of a page's request, for the shell's facilities: absent and mistyped members
// read alike, since the page decides what a request holds.

#include <optional>

#include "ipc/decode.h"

namespace hx::shell {

template <class T>
std::optional<T> request_member(const ipc::Json& request, const char* key) {
  auto it = request.find(key);
  if (it == request.end()) return std::nullopt;
  auto value = ipc::decode<T>(*it);
  return value ? std::optional<T>(std::move(*value)) : std::nullopt;
}

}  // namespace hx::shell
