/*
 * The static type of the argument selects an Encoder specialization; lists, maps, optionals and
 * records call the Encoder of what they hold, so one call to encode() walks a whole value and
 * returns a new Json. Scalars, strings, times and enumerations end the recursion. The primary
 * template is only declared, so a type that matches no specialization fails to compile. There is
 * no shared state, and an exception from building the Json passes to the caller.
 */
#pragma once
// Writers from typed values to JSON: records as objects in declared field order, a field
// without a value as null (an Omissible one left out), enumerations as their variant names,
// times as RFC 3339 UTC with "Z".

#include <cstdint>
#include <deque>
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
struct Encoder;

template <class T>
Json encode(const T& value) {
  return Encoder<T>::encode(value);
}

// Plain char is excluded, so it does not slip through as an integer and get written as its
// character code.
template <class T>
requires(std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
         (std::is_integral_v<T> && !std::is_same_v<T, char>)) struct Encoder<T> {
  static Json encode(const T& v) { return v; }
};

template <>
struct Encoder<float> {
  static Json encode(float v) { return json_float(v); }
};

template <>
struct Encoder<double> {
  static Json encode(double v) { return json_double(v); }
};

// Skips the shortest-text step of json_float: the float nearest 0.1 comes out as
// 0.10000000149011612, not 0.1.
template <>
struct Encoder<WidenedFloat> {
  static Json encode(WidenedFloat v) { return json_double(static_cast<double>(v.value)); }
};

template <class T, std::size_t Max>
struct Encoder<Bounded<T, Max>> {
  static Json encode(const Bounded<T, Max>& v) { return Encoder<T>::encode(v); }
};

template <>
struct Encoder<Json> {
  static Json encode(const Json& v) { return v; }
};

template <>
struct Encoder<platform::SystemTime> {
  static Json encode(platform::SystemTime t) { return platform::to_rfc3339_z(t); }
};

template <class T>
struct Encoder<std::optional<T>> {
  static Json encode(const std::optional<T>& v) {
    return v ? Encoder<T>::encode(*v) : Json(nullptr);
  }
};

// Outside a record field, such as in a list, there is no key to leave out, so an empty one becomes
// null.
template <class T>
struct Encoder<Omissible<T>> : Encoder<std::optional<T>> {};

template <class Sequence>
struct SequenceEncoder {
  static Json encode(const Sequence& items) {
    Json out = Json::array();
    for (const auto& item : items)
      out.push_back(Encoder<typename Sequence::value_type>::encode(item));
    return out;
  }
};
template <class T>
struct Encoder<std::vector<T>> : SequenceEncoder<std::vector<T>> {};
// A list that drops from its front as it grows, written as any other list.
template <class T>
struct Encoder<std::deque<T>> : SequenceEncoder<std::deque<T>> {};

template <class K, class T>
struct Encoder<std::map<K, T>> {
  static Json encode(const std::map<K, T>& entries) {
    Json out = Json::object();
    // Members follow the map's sorted key order, since Json keeps insertion order.
    for (const auto& [key, value] : entries) out[std::string(key)] = Encoder<T>::encode(value);
    return out;
  }
};

template <SchemaEnum E>
struct Encoder<E> {
  static Json encode(E v) {
    auto name = variant_name(v);
    return name ? Json(std::string(*name)) : Json(nullptr);
  }
};

template <SchemaRecord R>
struct Encoder<R> {
  static Json encode(const R& record) {
    Json out = Json::object();
    // The comma fold runs left to right, which is what keeps the members in table order.
    std::apply([&](const auto&... field) { (write(out, field.name, record.*(field.member)), ...); },
               record_table<R>.fields);
    return out;
  }

 private:
  template <class M>
  static void write(Json& out, std::string_view name, const M& value) {
    out[std::string(name)] = Encoder<M>::encode(value);
  }
  // Being more specialized, this overload wins for Omissible fields; an empty std::optional still
  // takes the generic one.
  template <class T>
  static void write(Json& out, std::string_view name, const Omissible<T>& value) {
    if (value) out[std::string(name)] = Encoder<T>::encode(*value);
  }
};

}  // namespace hx::ipc
