#pragma once
// Argument values with an upper size, refused by their reader beyond it: a text by its UTF-8
// bytes ("longer than 4096 bytes"), a list or map by its items ("more than 256 items"), any
// JSON value by the bytes of its compact written form. Each is used like the value it bounds
// and is named and written like it.

#include <cstddef>
#include <utility>

namespace hx::ipc {

template <class T, std::size_t Max>
struct Bounded : T {
  static constexpr std::size_t kMax = Max;
  using T::T;
  Bounded() = default;
  Bounded(const T& value) : T(value) {}
  Bounded(T&& value) : T(std::move(value)) {}
};

// A 32-bit float that is written widened to 64 bits (0.1 as 0.10000000149011612, not 0.1);
// not finite, it is written as null. Read like any float.
struct WidenedFloat {
  float value = 0;
  friend bool operator==(WidenedFloat, WidenedFloat) = default;
};

}  // namespace hx::ipc
