/*
 * Pulls single values out of event XML by plain text search. Both public readers try single quotes
 * and then double quotes, and turn a failed search into an empty string. The helpers return
 * nullopt for a missing piece, which is what lets the second quote style be tried.
 */
#include "modules/history/event_xml.h"

#include <optional>

#include "core/text/tool_text.h"

namespace hx::history {
namespace {

constexpr auto npos = std::string_view::npos;

// The element's own text: up to its "/>", else its ">", else the end of the event.
std::string_view element_text(std::string_view event, std::size_t start) {
  std::size_t end = event.find("/>", start);
  if (end == npos) end = event.find('>', start);
  return end == npos ? event.substr(start) : event.substr(start, end - start);
}

// The result is a view into `text`, so the event's text must outlive it. A value without its
// closing quote counts as missing.
std::optional<std::string_view> quoted_value(std::string_view text, std::string_view attribute,
                                             char quote) {
  const std::string opening = std::string(attribute) + "=" + quote;
  const auto at = text.find(opening);
  if (at == npos) return std::nullopt;
  const auto start = at + opening.size();
  const auto end = text.find(quote, start);
  if (end == npos) return std::nullopt;
  return text.substr(start, end - start);
}

std::optional<std::string> data_with_quote(std::string_view event, std::string_view field,
                                           char quote) {
  const std::string pattern = std::string("Name=") + quote + std::string(field) + quote;
  const auto at = event.find(pattern);
  if (at == npos) return std::nullopt;
  const auto open_end = event.find('>', at);
  if (open_end == npos) return std::nullopt;
  const auto close = event.find('<', open_end + 1);
  if (close == npos) return std::nullopt;
  const auto value = core::trim_ascii(event.substr(open_end + 1, close - open_end - 1));
  if (value == "-") return std::nullopt;
  return std::string(value);
}

}  // namespace

std::string xml_attribute_value(std::string_view event, std::string_view element,
                                std::string_view attribute) {
  // The name is matched without a closing '>', because attributes follow it in the tag.
  const auto start = event.find("<" + std::string(element));
  if (start == npos) return {};
  // Limits the attribute search, so that it starts at this element and not at the start of the
  // event.
  const auto text = element_text(event, start);
  if (auto value = quoted_value(text, attribute, '\'')) return std::string(*value);
  if (auto value = quoted_value(text, attribute, '"')) return std::string(*value);
  return {};
}

std::string xml_data_field(std::string_view event, std::string_view field) {
  if (auto value = data_with_quote(event, field, '\'')) return *value;
  if (auto value = data_with_quote(event, field, '"')) return *value;
  return {};
}

}  // namespace hx::history
