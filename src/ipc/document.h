#pragma once
// Reading a whole JSON text, such as a file the user chose, into a record. The text goes through
// the strict reader; a value that does not fit the record says where it lies, in the form
//
//   missing field `checksum` at line 12 column 1
//
// (the line and column of the last character read when the fault was found: the closing brace
// for a missing field, the key for a duplicate one, the value's last character for a wrong type).

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "ipc/decode.h"
#include "ipc/json.h"
#include "ipc/schema.h"

namespace hx::ipc {

// Where each value of a document ends, as a tree beside the value tree: `items` are an array's
// elements or an object's members, in document order (a repeated key included).
struct JsonSpan {
  std::size_t key_end = 0;  // an object member's: just after its key
  std::size_t end = 0;      // just after the value's last character
  std::vector<JsonSpan> items;
};

// The spans of a text that parse_strict accepts.
JsonSpan json_spans(std::string_view text);

// `message` followed by " at line L column C", the position of the character before `end`.
std::string at_position(std::string_view message, std::string_view text, std::size_t end);

// The plain decoder's reading, a failure positioned at the value's end.
template <class T>
[[nodiscard]] Decoded<T> decode_at_end(const Json& value, const JsonSpan& span,
                                       std::string_view text) {
  auto decoded = Decoder<T>::decode(value);
  if (!decoded) return std::unexpected(at_position(decoded.error(), text, span.end));
  return decoded;
}

// Reads like Decoder<T>; a failure names its position in `text`.
template <class T>
struct SpannedReader {
  [[nodiscard]] static Decoded<T> read(const Json& value, const JsonSpan& span,
                                       std::string_view text) {
    return decode_at_end<T>(value, span, text);
  }
};

template <class T>
struct SpannedReader<std::optional<T>> {
  [[nodiscard]] static Decoded<std::optional<T>> read(const Json& value, const JsonSpan& span,
                                                      std::string_view text) {
    if (value.is_null()) return std::optional<T>{};
    auto inner = SpannedReader<T>::read(value, span, text);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>(std::move(*inner));
  }
};

template <class T>
struct SpannedReader<std::vector<T>> {
  [[nodiscard]] static Decoded<std::vector<T>> read(const Json& value, const JsonSpan& span,
                                                    std::string_view text) {
    if (!value.is_array() || span.items.size() != value.size())
      return decode_at_end<std::vector<T>>(value, span, text);
    std::vector<T> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto item = SpannedReader<T>::read(value[i], span.items[i], text);
      if (!item) return std::unexpected(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
};

// A record from an object; members as Decoder<R> reads them (unknown keys ignored, a repeated
// or missing one refused), each failure at its place.
template <SchemaRecord R>
struct SpannedReader<R> {
  [[nodiscard]] static Decoded<R> read(const Json& value, const JsonSpan& span,
                                       std::string_view text) {
    if (!value.is_object() || span.items.size() != value.size())
      return decode_at_end<R>(value, span, text);
    R record{};
    std::array<bool, kCount> seen{};
    std::size_t member = 0;
    // The analyser loses track of the constant field table inside the fold and reports its
    // member pointers as uninitialised.
    // NOLINTBEGIN(clang-analyzer-core.CallAndMessage)
    for (const auto& [key, item] : value.get_ref<const Json::object_t&>()) {
      const JsonSpan& item_span = span.items[member++];
      std::expected<void, std::string> read;
      for_each_field([&](std::size_t index, const auto& field) {
        if (!read || field.name != key) return;
        read = seen[index] ? std::expected<void, std::string>(std::unexpected(
                                 at_position(duplicate_field(key), text, item_span.key_end)))
                           : read_member(record, field, item, item_span, text);
        seen[index] = true;
      });
      if (!read) return std::unexpected(std::move(read.error()));
    }
    std::optional<std::string> missing;
    for_each_field([&](std::size_t index, const auto& field) {
      if (!missing && !seen[index] && field.when_missing == WhenMissing::Fail)
        missing = at_position(missing_field(field.name), text, span.end);
    });
    // NOLINTEND(clang-analyzer-core.CallAndMessage)
    if (missing) return std::unexpected(std::move(*missing));
    return record;
  }

 private:
  static constexpr auto kFields = record_table<R>.fields;
  static constexpr std::size_t kCount = std::tuple_size_v<decltype(kFields)>;

  template <class F>
  static void for_each_field(F&& visit) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (visit(I, std::get<I>(kFields)), ...);
    }
    (std::make_index_sequence<kCount>{});
  }

  template <class F>
  [[nodiscard]] static std::expected<void, std::string> read_member(R& record, const F& field,
                                                                    const Json& value,
                                                                    const JsonSpan& span,
                                                                    std::string_view text) {
    using Member = std::remove_cvref_t<decltype(record.*(field.member))>;
    auto decoded = SpannedReader<Member>::read(value, span, text);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    record.*(field.member) = std::move(*decoded);
    return {};
  }
};

// The whole text as one R: the strict reader's failure, or the record's with its position.
template <class R>
[[nodiscard]] std::expected<R, std::string> read_document(std::string_view text) {
  auto value = parse_strict(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return SpannedReader<R>::read(*value, json_spans(text), text);
}

}  // namespace hx::ipc
