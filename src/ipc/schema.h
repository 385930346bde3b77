#pragma once
// Declarations that let one table per enumeration or record serve both its JSON reader and
// its JSON writer. A module declares, next to its type:
//
//   template <> struct hx::ipc::EnumSchema<Role> {
//     static constexpr std::string_view name = "Role";
//     static constexpr std::array variants{std::pair{Role::Admin, std::string_view("Admin")}, ...};
//   };
//   template <> struct hx::ipc::RecordSchema<ModulesEnabled> {
//     static constexpr std::string_view name = "ModulesEnabled";
//     static constexpr auto fields() { return std::tuple{field("scanner",
//     &ModulesEnabled::scanner), ...}; }
//   };

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace hx::ipc {

template <class E>
struct EnumSchema;  // name, variants (in declared order)

template <class R>
struct RecordSchema;  // name, fields() (in declared order)

template <class E>
concept SchemaEnum = requires {
  EnumSchema<E>::name;
  EnumSchema<E>::variants;
};

template <class R>
concept SchemaRecord = requires {
  RecordSchema<R>::name;
  RecordSchema<R>::fields();
};

// How a record field behaves when its member is missing from an object.
enum class WhenMissing {
  Fail,     // "missing field `x`" (the default for non-optional members)
  Absent,   // std::optional members: left empty
  Default,  // keeps the record's default-constructed value
};

template <class R, class M>
struct Field {
  std::string_view name;
  M R::*member;
  WhenMissing when_missing;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class R, class M>
constexpr Field<R, M> field(std::string_view name, M R::*member) {
  return {name, member, IsOptional<M>::value ? WhenMissing::Absent : WhenMissing::Fail};
}

// A field that takes the record's default value when it is missing.
template <class R, class M>
constexpr Field<R, M> defaulted_field(std::string_view name, M R::*member) {
  return {name, member, WhenMissing::Default};
}

// The variant table of an enumeration whose values are 0, 1, 2, ... in declared order:
//   static constexpr auto variants = ordered_variants<Role>({"Admin", "Manager"});
template <class E, std::size_t N>
constexpr std::array<std::pair<E, std::string_view>, N> ordered_variants(
    const std::string_view (&names)[N]) {
  std::array<std::pair<E, std::string_view>, N> variants{};
  for (std::size_t i = 0; i < N; ++i) variants[i] = {static_cast<E>(i), names[i]};
  return variants;
}

template <SchemaEnum E>
constexpr std::optional<std::string_view> variant_name(E value) {
  for (const auto& [variant, name] : EnumSchema<E>::variants) {
    if (variant == value) return name;
  }
  return std::nullopt;
}

template <SchemaEnum E>
constexpr std::optional<E> variant_from_name(std::string_view name) {
  for (const auto& [variant, variant_text] : EnumSchema<E>::variants) {
    if (variant_text == name) return variant;
  }
  return std::nullopt;
}

}  // namespace hx::ipc
