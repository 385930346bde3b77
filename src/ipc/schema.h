#pragma once
// Records and enumerations are declared once, next to their type, and that one declaration
// serves the JSON reader, the JSON writer and the command catalogue's type names.
//
//   HX_ENUM(ThreatSeverity, (Low, "low"), (Medium, "medium"), (High, "high"));
//
// declares `enum class ThreatSeverity` with its enumerators in that order and their exact wire
// spellings, so the two cannot drift apart.
//
//   struct ScanStatus { std::string id; ScanPhase status; ... };
//   HX_RECORD(ScanStatus, id, status, ...);
//
// names the record's fields in wire order; each field is written under its member's name (a
// trailing underscore dropped, for names that are C++ keywords). A record whose schema names
// fewer or more fields than the struct has members does not compile. Both macros go in the
// type's own namespace, right after it.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace hx::ipc {

// ---- Enumerations -------------------------------------------------------------------------

template <class E, std::size_t N>
struct EnumTable {
  std::string_view name;
  std::array<std::pair<E, std::string_view>, N> variants;
};

// The table of an enumeration declared by HX_ENUM: values 0, 1, 2, ... in declared order.
template <class E, std::size_t N>
constexpr EnumTable<E, N> ordered_enum_table(std::string_view name,
                                             const std::string_view (&texts)[N]) {
  EnumTable<E, N> table{name, {}};
  for (std::size_t i = 0; i < N; ++i) table.variants[i] = {static_cast<E>(i), texts[i]};
  return table;
}

// HX_ENUM defines `hx_enum_table(E)` in the enumeration's namespace; it is found by
// argument-dependent lookup.
template <class E>
concept SchemaEnum = std::is_enum_v<E> && requires(E e) {
  hx_enum_table(e);
};

template <SchemaEnum E>
inline constexpr auto enum_table = hx_enum_table(E{});

template <SchemaEnum E>
[[nodiscard]] constexpr std::optional<std::string_view> variant_name(E value) {
  for (const auto& [variant, name] : enum_table<E>.variants) {
    if (variant == value) return name;
  }
  return std::nullopt;
}

template <SchemaEnum E>
[[nodiscard]] constexpr std::optional<E> variant_from_name(std::string_view name) {
  for (const auto& [variant, variant_text] : enum_table<E>.variants) {
    if (variant_text == name) return variant;
  }
  return std::nullopt;
}

// ---- Records ------------------------------------------------------------------------------

// How a record field behaves when its member is missing from an object.
enum class WhenMissing {
  Fail,    // "missing field `x`" (every member that is not optional)
  Absent,  // std::optional members: left empty
};

template <class R, class M>
struct Field {
  std::string_view name;
  M R::*member;
  WhenMissing when_missing;
};

// A record member that is left out of the written object while it holds no value, where a
// std::optional member is written as null. Read like an optional member.
template <class T>
struct Omissible : std::optional<T> {
  using std::optional<T>::optional;
  using std::optional<T>::operator=;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsOptional<Omissible<T>> : std::true_type {};

// A member's wire name: its own name, less a trailing underscore.
constexpr std::string_view wire_name(std::string_view member) {
  return member.ends_with('_') ? member.substr(0, member.size() - 1) : member;
}

template <class R, class M>
constexpr Field<R, M> field(std::string_view member_name, M R::*member) {
  return {wire_name(member_name), member,
          IsOptional<M>::value ? WhenMissing::Absent : WhenMissing::Fail};
}

namespace detail {

// Converts to anything, so that `R{AnyMember{}, ...}` compiles exactly when R has at least
// that many members.
struct AnyMember {
  template <class T>
  operator T() const;  // never called: only used in unevaluated checks
};

template <class R, std::size_t... I>
constexpr bool initialisable_with(std::index_sequence<I...>) {
  return requires {
    R{(void(I), AnyMember{})...};
  };
}

template <class R, std::size_t N = 0>
consteval std::size_t aggregate_member_count() {
  if constexpr (initialisable_with<R>(std::make_index_sequence<N + 1>{})) {
    return aggregate_member_count<R, N + 1>();
  } else {
    return N;
  }
}

}  // namespace detail

template <class R, class... F>
struct RecordTable {
  std::string_view name;
  std::tuple<F...> fields;
};

template <class R, class... M>
constexpr RecordTable<R, Field<R, M>...> make_record_table(std::string_view name,
                                                           Field<R, M>... fields) {
  static_assert(std::is_aggregate_v<R>, "a record is a plain struct");
  static_assert(sizeof...(M) == detail::aggregate_member_count<R>(),
                "the record's schema must name every member of the record");
  return {name, {fields...}};
}

// HX_RECORD defines `hx_record_table(const R*)` in the record's namespace.
template <class R>
concept SchemaRecord = requires(const R* record) {
  hx_record_table(record);
};

template <SchemaRecord R>
inline constexpr auto record_table = hx_record_table(static_cast<const R*>(nullptr));

}  // namespace hx::ipc

// ---- The declaring macros -----------------------------------------------------------------

#define HX_SCHEMA_PARENS ()
#define HX_SCHEMA_EXPAND(...) \
  HX_SCHEMA_EXPAND4(HX_SCHEMA_EXPAND4(HX_SCHEMA_EXPAND4(HX_SCHEMA_EXPAND4(__VA_ARGS__))))
#define HX_SCHEMA_EXPAND4(...) \
  HX_SCHEMA_EXPAND3(HX_SCHEMA_EXPAND3(HX_SCHEMA_EXPAND3(HX_SCHEMA_EXPAND3(__VA_ARGS__))))
#define HX_SCHEMA_EXPAND3(...) \
  HX_SCHEMA_EXPAND2(HX_SCHEMA_EXPAND2(HX_SCHEMA_EXPAND2(HX_SCHEMA_EXPAND2(__VA_ARGS__))))
#define HX_SCHEMA_EXPAND2(...) \
  HX_SCHEMA_EXPAND1(HX_SCHEMA_EXPAND1(HX_SCHEMA_EXPAND1(HX_SCHEMA_EXPAND1(__VA_ARGS__))))
#define HX_SCHEMA_EXPAND1(...) __VA_ARGS__
// HX_SCHEMA_FOR_EACH(m, a, b, c) is m(a) m(b) m(c), for up to 256 items.
#define HX_SCHEMA_FOR_EACH(macro, ...) \
  __VA_OPT__(HX_SCHEMA_EXPAND(HX_SCHEMA_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define HX_SCHEMA_FOR_EACH_STEP(macro, first, ...) \
  macro(first) __VA_OPT__(HX_SCHEMA_FOR_EACH_AGAIN HX_SCHEMA_PARENS(macro, __VA_ARGS__))
#define HX_SCHEMA_FOR_EACH_AGAIN() HX_SCHEMA_FOR_EACH_STEP

#define HX_SCHEMA_FIRST(enumerator, text) enumerator
#define HX_SCHEMA_SECOND(enumerator, text) text
#define HX_SCHEMA_ENUMERATOR(pair) HX_SCHEMA_FIRST pair,
#define HX_SCHEMA_VARIANT_TEXT(pair) HX_SCHEMA_SECOND pair,

#define HX_ENUM(Type, ...)                                                   \
  enum class Type { HX_SCHEMA_FOR_EACH(HX_SCHEMA_ENUMERATOR, __VA_ARGS__) }; \
  constexpr auto hx_enum_table(Type) {                                       \
    return ::hx::ipc::ordered_enum_table<Type>(                              \
        #Type, {HX_SCHEMA_FOR_EACH(HX_SCHEMA_VARIANT_TEXT, __VA_ARGS__)});   \
  }                                                                          \
  static_assert(true, "")

#define HX_SCHEMA_FIELD(member) , ::hx::ipc::field(#member, &HxRecord::member)

#define HX_RECORD(Type, ...)                                     \
  constexpr auto hx_record_table(const Type*) {                  \
    using HxRecord = Type;                                       \
    return ::hx::ipc::make_record_table<Type>(                   \
        #Type HX_SCHEMA_FOR_EACH(HX_SCHEMA_FIELD, __VA_ARGS__)); \
  }                                                              \
  static_assert(true, "")
