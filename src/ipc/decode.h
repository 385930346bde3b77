#pragma once
// Readers from JSON to typed values. Every failure is the text a page receives as the reason
// of an argument failure, in the serde-style forms ("invalid type: integer `5`, expected a
// string", "missing field `theme`", ...). Readers never change the value they read.

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/bounded.h"
#include "ipc/json.h"
#include "ipc/schema.h"
#include "platform/time_text.h"

namespace hx::ipc {

template <class T>
using Decoded = std::expected<T, std::string>;

using TextMap = std::map<std::string, std::string>;
using platform::SystemTime;

// "invalid type: {received}, expected {expected}"
std::string invalid_type(const Json& received, std::string_view expected);
// "invalid value: {received}, expected {expected}"
std::string invalid_value(const Json& received, std::string_view expected);
// "invalid length {count}, expected {expected}"
std::string invalid_length(std::size_t count, std::string_view expected);
// "unknown variant `{name}`, expected one of `A`, `B`, ..."
std::string unknown_variant(std::string_view name, const std::vector<std::string_view>& variants);
// "struct {name} with {count} elements" ("element" for one)
std::string struct_with_elements(std::string_view name, std::size_t count);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);

template <class T>
struct Decoder;

template <class T>
[[nodiscard]] Decoded<T> decode(const Json& value) {
  return Decoder<T>::decode(value);
}

template <>
struct Decoder<std::string> {
  [[nodiscard]] static Decoded<std::string> decode(const Json& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
    return v.get<std::string>();
  }
};

template <>
struct Decoder<bool> {
  [[nodiscard]] static Decoded<bool> decode(const Json& v) {
    if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
    return v.get<bool>();
  }
};

template <class I>
constexpr std::string_view integer_expectation() {
  if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
  if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
}

// Only numbers written without fraction or exponent are integers; 5.0 is a float whatever
// its value, and is refused as a type rather than as a value.
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct Decoder<I> {
  [[nodiscard]] static Decoded<I> decode(const Json& v) {
    constexpr auto expected = integer_expectation<I>();
    if (v.is_number_unsigned()) {
      auto n = v.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
        return std::unexpected(invalid_value(v, expected));
      return static_cast<I>(n);
    }
    if (v.is_number_integer()) {
      auto n = v.get<std::int64_t>();
      if (std::in_range<I>(n)) return static_cast<I>(n);
      return std::unexpected(invalid_value(v, expected));
    }
    return std::unexpected(invalid_type(v, expected));
  }
};

template <>
struct Decoder<double> {
  [[nodiscard]] static Decoded<double> decode(const Json& v) {
    if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
    return v.get<double>();
  }
};

template <>
struct Decoder<float> {
  [[nodiscard]] static Decoded<float> decode(const Json& v) {
    if (!v.is_number()) return std::unexpected(invalid_type(v, "f32"));
    // Beyond the float range the cast is undefined; such values become infinities instead.
    double d = v.get<double>();
    if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
  }
};

// Any JSON value, null included, taken as it is; a key repeated inside it is refused since
// the value would otherwise be written back with the repetition.
template <>
struct Decoder<Json> {
  [[nodiscard]] static Decoded<Json> decode(const Json& v) {
    if (auto* key = first_duplicate_key_deep(v)) return std::unexpected(duplicate_field(*key));
    return v;
  }
};

template <>
struct Decoder<SystemTime> {
  [[nodiscard]] static Decoded<SystemTime> decode(const Json& v) {
    if (!v.is_string())
      return std::unexpected(invalid_type(v, "an RFC 3339 formatted date and time string"));
    return platform::parse_rfc3339(v.get_ref<const std::string&>());
  }
};

template <class T>
struct Decoder<std::optional<T>> {
  [[nodiscard]] static Decoded<std::optional<T>> decode(const Json& v) {
    if (v.is_null()) return std::optional<T>{};
    auto inner = Decoder<T>::decode(v);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>(std::move(*inner));
  }
};

template <class T>
struct Decoder<Omissible<T>> {
  [[nodiscard]] static Decoded<Omissible<T>> decode(const Json& v) {
    auto inner = Decoder<std::optional<T>>::decode(v);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return *inner ? Omissible<T>(std::move(**inner)) : Omissible<T>();
  }
};

template <class Sequence>
struct SequenceDecoder {
  using T = typename Sequence::value_type;
  [[nodiscard]] static Decoded<Sequence> decode(const Json& v) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    Sequence out;
    if constexpr (requires { out.reserve(v.size()); }) out.reserve(v.size());
    for (const auto& item : v) {
      auto decoded = Decoder<T>::decode(item);
      if (!decoded) return std::unexpected(std::move(decoded.error()));
      out.push_back(std::move(*decoded));
    }
    return out;
  }
};
template <class T>
struct Decoder<std::vector<T>> : SequenceDecoder<std::vector<T>> {};
template <class T>
struct Decoder<std::deque<T>> : SequenceDecoder<std::deque<T>> {};

// An object whose keys are read as K (from the key as a JSON text) and values as V.
template <class K, class V>
struct Decoder<std::map<K, V>> {
  [[nodiscard]] static Decoded<std::map<K, V>> decode(const Json& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
    if (auto* key = first_duplicate_key(v)) return std::unexpected(duplicate_field(*key));
    std::map<K, V> out;
    for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
      auto read_key = Decoder<K>::decode(Json(key));
      if (!read_key) return std::unexpected(std::move(read_key.error()));
      auto read_value = Decoder<V>::decode(value);
      if (!read_value) return std::unexpected(std::move(read_value.error()));
      out.emplace(std::move(*read_key), std::move(*read_value));
    }
    return out;
  }
};

template <>
struct Decoder<WidenedFloat> {
  [[nodiscard]] static Decoded<WidenedFloat> decode(const Json& v) {
    auto read = Decoder<float>::decode(v);
    if (!read) return std::unexpected(std::move(read.error()));
    return WidenedFloat{*read};
  }
};

// "longer than {max} bytes"
std::string longer_than_bytes(std::size_t max);
// "more than {max} items"
std::string more_than_items(std::size_t max);

// A list or map is judged by its count before its items are read; a text by its bytes and any
// other value by its compact written form, after reading.
template <class T, std::size_t Max>
struct Decoder<Bounded<T, Max>> {
  [[nodiscard]] static Decoded<Bounded<T, Max>> decode(const Json& v) {
    constexpr bool kJson = std::is_same_v<T, Json>;
    if constexpr (!kJson) {
      if ((v.is_array() || v.is_object()) && v.size() > Max)
        return std::unexpected(more_than_items(Max));
    }
    auto read = Decoder<T>::decode(v);
    if (!read) return std::unexpected(std::move(read.error()));
    if constexpr (std::is_same_v<T, std::string>) {
      if (read->size() > Max) return std::unexpected(longer_than_bytes(Max));
    } else if constexpr (kJson) {
      if (to_compact(*read).size() > Max) return std::unexpected(longer_than_bytes(Max));
    }
    return Bounded<T, Max>(std::move(*read));
  }
};

template <SchemaEnum E>
std::vector<std::string_view> variant_names() {
  std::vector<std::string_view> names;
  for (const auto& [variant, name] : enum_table<E>.variants) names.push_back(name);
  return names;
}

// A variant name, or an object with the variant name as its single key and null as value.
template <SchemaEnum E>
struct Decoder<E> {
  [[nodiscard]] static Decoded<E> decode(const Json& v) {
    if (v.is_string()) return by_name(v.get_ref<const std::string&>());
    if (v.is_object()) {
      if (v.size() != 1) return std::unexpected(invalid_value(v, "map with a single key"));
      const auto& [key, value] = *v.get_ref<const Json::object_t&>().begin();
      auto variant = by_name(key);
      if (variant && !value.is_null()) return std::unexpected(invalid_type(value, "unit"));
      return variant;
    }
    return std::unexpected(invalid_type(v, "string or map"));
  }

 private:
  [[nodiscard]] static Decoded<E> by_name(std::string_view name) {
    if (auto variant = variant_from_name<E>(name)) return *variant;
    return std::unexpected(unknown_variant(name, variant_names<E>()));
  }
};

// A record from an object (members matched by name, unknown ones ignored) or from an array
// (items are the fields in declared order).
template <SchemaRecord R>
struct Decoder<R> {
  [[nodiscard]] static Decoded<R> decode(const Json& v) {
    if (v.is_object()) return from_object(v);
    if (v.is_array()) return from_array(v);
    return std::unexpected(invalid_type(v, "struct " + std::string(kTable.name)));
  }

 private:
  static constexpr auto kTable = record_table<R>;
  static constexpr auto kFields = kTable.fields;
  static constexpr std::size_t kCount = std::tuple_size_v<decltype(kFields)>;

  template <class F>
  [[nodiscard]] static std::expected<void, std::string> read_field(R& record, const F& field,
                                                                   const Json& value) {
    using Member = std::remove_cvref_t<decltype(record.*(field.member))>;
    auto decoded = Decoder<Member>::decode(value);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    record.*(field.member) = std::move(*decoded);
    return {};
  }

  [[nodiscard]] static Decoded<R> from_object(const Json& v) {
    R record{};
    std::array<bool, kCount> seen{};
    for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
      std::expected<void, std::string> read;
      // The analyser loses track of the constant field table inside the fold and reports its
      // member pointers as uninitialised.
      // NOLINTBEGIN(clang-analyzer-core.CallAndMessage)
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((std::get<I>(kFields).name == key
                    ? (read = seen[I] ? std::expected<void, std::string>(
                                            std::unexpected(duplicate_field(key)))
                                      : read_field(record, std::get<I>(kFields), value),
                       seen[I] = true, true)
                    : false) ||
               ...);
      }
      (std::make_index_sequence<kCount>{});
      // NOLINTEND(clang-analyzer-core.CallAndMessage)
      if (!read) return std::unexpected(std::move(read.error()));
    }
    std::optional<std::string> missing;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((!seen[I] && std::get<I>(kFields).when_missing == WhenMissing::Fail
                  ? (missing = missing_field(std::get<I>(kFields).name), true)
                  : false) ||
             ...);
    }
    (std::make_index_sequence<kCount>{});
    if (missing) return std::unexpected(std::move(*missing));
    return record;
  }

  [[nodiscard]] static Decoded<R> from_array(const Json& v) {
    R record{};
    std::expected<void, std::string> read;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((I >= v.size()
                  ? (read = std::unexpected(invalid_length(v.size(), expected_length())), true)
                  : (read = read_field(record, std::get<I>(kFields), v[I]), !read.has_value())) ||
             ...);
    }
    (std::make_index_sequence<kCount>{});
    if (!read) return std::unexpected(std::move(read.error()));
    if (v.size() > kCount)
      return std::unexpected(invalid_length(v.size(), "fewer elements in array"));
    return record;
  }

  static std::string expected_length() { return struct_with_elements(kTable.name, kCount); }
};

}  // namespace hx::ipc
