/*
 * Reads JSON text into a Json tree, finds repeated keys in it, describes values for failure texts
 * and writes them back out. parse_strict drives nlohmann's SAX parser into
 * DuplicateKeepingBuilder, which grows the tree in place and stops the parse by returning false.
 * The dump-based writers share their handling of non-ASCII and ill-formed text, and
 * append_json_string has to produce the same bytes as they do, so a change to one side must be
 * matched on the other.
 */
#include "ipc/json.h"
#include "ipc/json_string.h"

#include <charconv>
#include <cmath>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

namespace hx::ipc {
namespace {

using ObjectVector = std::vector<std::pair<const std::string, Json>>;

// Builds the value tree like nlohmann's own DOM builder, except that a repeated key is
// appended rather than merged, so the duplicate stays visible to the record readers.
class DuplicateKeepingBuilder {
 public:
  explicit DuplicateKeepingBuilder(Json& root) : root_(root) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return add(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return add(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return add(Json(v)); }
  bool string(std::string& v) { return add(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return add(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  // The key waits here for its value. A container takes its key on opening, so in {"a":{"b":1}}
  // "a" is used up before "b" is pushed.
  bool key(std::string& k) {
    pending_keys_.push_back(std::move(k));
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // Places a finished scalar or a still empty container under the innermost open container, or at
  // the root, and returns its address in the tree so that open() can fill it there.
  Json* add(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.get_ref<Json::array_t&>().push_back(std::move(value));
      return &parent.get_ref<Json::array_t&>().back();
    }
    // nlohmann's ordered object derives from this vector, and its own emplace looks for an equal
    // key first. Appending through the base class skips that search.
    auto& members = static_cast<ObjectVector&>(parent.get_ref<Json::object_t&>());
    members.emplace_back(std::move(pending_keys_.back()), std::move(value));
    pending_keys_.pop_back();
    return &members.back().second;
  }
  // Refused before the container is built: copies, writers and readers of a value recurse per
  // level, so the depth of what is read bounds their stack.
  bool open(Json container) {
    // The stack holds the containers already open, so the 512th level is accepted and the 513th
    // refused.
    if (stack_.size() >= kMaxJsonDepth) {
      error_ = fmt::format("nesting deeper than {} levels", kMaxJsonDepth);
      return false;
    }
    stack_.push_back(add(std::move(container)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  Json& root_;
  // Only the innermost container grows, and its closed children are no longer on the stack, so a
  // reallocation never moves a value that one of these pointers refers to.
  std::vector<Json*> stack_;
  std::vector<std::string> pending_keys_;
  std::string error_;
};

// nlohmann's messages start with "[json.exception.parse_error.101] "; the bracket says nothing
// to a user.
std::string without_exception_tag(std::string message) {
  if (!message.empty() && message.front() == '[') {
    auto end = message.find("] ");
    if (end != std::string::npos) message.erase(0, end + 2);
  }
  return message;
}

std::string shortest(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, end);
  // to_chars writes 5.0 as "5"; the suffix keeps it distinct from an integer, while "1e+30"
  // already shows what it is.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

std::string quoted(const std::string& text) {
  // The replace handler matters because the default one throws on ill-formed UTF-8, and this text
  // goes into failure messages.
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::expected<Json, std::string> parse_strict(std::string_view text) {
  Json root;
  DuplicateKeepingBuilder builder(root);
  bool ok = false;
  try {
    ok = Json::sax_parse(text, &builder, Json::input_format_t::json, true);
  } catch (const std::exception& e) {
    return std::unexpected(without_exception_tag(e.what()));
  }
  if (!ok) return std::unexpected(without_exception_tag(builder.error()));
  return root;
}

// For keys a, b, a the result points at the second a, inside the object itself, so it is valid
// only while the object is alive and unchanged. The set holds views of the keys for the same
// reason.
const std::string* first_duplicate_key(const Json& object) {
  if (!object.is_object()) return nullptr;
  std::unordered_set<std::string_view> seen;
  for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
    if (!seen.insert(key).second) return &key;
  }
  return nullptr;
}

const std::string* first_duplicate_key_deep(const Json& value) {
  if (value.is_object()) {
    // An object's own keys are checked before its members, so an outer duplicate is reported ahead
    // of one nested in an earlier member.
    if (auto* key = first_duplicate_key(value)) return key;
    for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
      if (auto* inner = first_duplicate_key_deep(member)) return inner;
    }
  } else if (value.is_array()) {
    for (const auto& item : value) {
      if (auto* inner = first_duplicate_key_deep(item)) return inner;
    }
  }
  return nullptr;
}

std::string describe_received(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    // The parser stores whole numbers without a minus sign as unsigned, so values above the signed
    // 64-bit range still print correctly.
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", shortest(value.get<double>()));
    case Json::value_t::string:
      return "string " + quoted(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "byte array";
  }
}

Json json_float(float value) {
  if (!std::isfinite(value)) return nullptr;
  // The shortest text that reads back as this float also reads as the double closest to it,
  // and that double is written back as the same short text.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  double widened = 0;
  std::from_chars(buf, end, widened);
  return widened;
}

Json json_double(double value) {
  if (!std::isfinite(value)) return nullptr;
  return value;
}

std::string to_compact(const Json& value) {
  // Here -1 means no line breaks, false leaves non-ASCII characters unescaped, and replace writes
  // U+FFFD for ill-formed UTF-8 instead of throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

namespace {

// The length of the well-formed UTF-8 sequence that starts `text` with a byte beyond ASCII; 0
// when it is ill-formed (an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  // Leads below 0xC2 are continuation bytes or could only start overlong two-byte forms, so they
  // get length 0.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
  // Only the second byte has a range that depends on the lead. ED A0 80 would encode the surrogate
  // U+D800 and fails because A0 is above 9F; E0 80 80 is overlong and fails because 80 is below
  // A0.
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t start = out.size();
  out += '"';
  // Start of the bytes not yet copied; they are appended in one piece when an escape or the end is
  // reached. For a"b, the quote at index 1 flushes a, writes the escape and sets run to 2, and the
  // final append adds b.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence_length(text.substr(i));
      if (length == 0) {
        // Ill-formed text is replaced the value type's own way.
        out.resize(start);
        out += to_compact(Json(std::string(text)));
        return;
      }
      // The loop's own increment supplies the last step: a three-byte sequence at 5 moves i to 7,
      // then 8.
      i += length - 1;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0x0f];
    }
  }
  out.append(text.substr(run));
  out += '"';
}

}  // namespace hx::ipc
