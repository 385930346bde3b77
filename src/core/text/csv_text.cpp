/*
 * Splits a line in one pass, closing a field at each comma outside quotes.
 */
#include "core/text/csv_text.h"

#include "platform/ascii_text.h"

namespace hx::core {

std::vector<std::string> csv_fields(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  bool copied = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back(platform::trim_ascii(field));
      field.clear();
      copied = false;
    } else {
      field += c;
      copied = true;
    }
  }
  // The last field has no comma to close it: `a,` gives "a" and an empty field, while an empty
  // line gives none.
  if (copied || line.ends_with(',')) fields.emplace_back(platform::trim_ascii(field));
  return fields;
}

}  // namespace hx::core
