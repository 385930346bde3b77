#pragma once
// How an argument type is named in the command catalogue ("text", "optional u64",
// "list of PolicyRule", ...), so the registered commands can be checked against it.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ipc/bounded.h"
#include "ipc/decode.h"
#include "ipc/schema.h"

namespace hx::ipc {

template <class T>
struct TypeName;

template <>
struct TypeName<std::string> {
  static std::string get() { return "text"; }
};
template <>
struct TypeName<bool> {
  static std::string get() { return "boolean"; }
};
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct TypeName<I> {
  static std::string get() { return std::string(integer_expectation<I>()); }
};
template <>
struct TypeName<Json> {
  static std::string get() { return "json"; }
};
template <>
struct TypeName<SystemTime> {
  static std::string get() { return "datetime"; }
};
template <>
struct TypeName<TextMap> {
  static std::string get() { return "text map"; }
};
template <>
struct TypeName<std::vector<std::string>> {
  static std::string get() { return "text list"; }
};
// A list of bounded texts is still a text list: the bound is the reader's, not the type's.
template <std::size_t Max>
struct TypeName<std::vector<Bounded<std::string, Max>>> : TypeName<std::vector<std::string>> {};
template <class T>
struct TypeName<std::vector<T>> {
  static std::string get() { return "list of " + TypeName<T>::get(); }
};
template <class T>
struct TypeName<std::deque<T>> : TypeName<std::vector<T>> {};
template <class T, std::size_t Max>
struct TypeName<Bounded<T, Max>> : TypeName<T> {};
template <>
struct TypeName<WidenedFloat> {
  static std::string get() { return "f32"; }
};
template <class T>
struct TypeName<std::optional<T>> {
  static std::string get() { return "optional " + TypeName<T>::get(); }
};
template <class T>
struct TypeName<Omissible<T>> : TypeName<std::optional<T>> {};
template <SchemaEnum E>
struct TypeName<E> {
  static std::string get() { return std::string(enum_table<E>.name); }
};
template <SchemaRecord R>
struct TypeName<R> {
  static std::string get() { return std::string(record_table<R>.name); }
};

}  // namespace hx::ipc
