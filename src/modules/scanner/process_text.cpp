/*
 * Brings names and paths into one form, so that plain substring searches can ignore case and slash
 * style.
 */
#include "modules/scanner/process_text.h"

#include <algorithm>

#include "core/text/unicode_text.h"

namespace hx::scanner {

std::string lower_text(std::string_view text) {
  return core::unicode_lower(core::lossy_utf8(text));
}

bool path_has_marker(std::string_view lower_path, std::initializer_list<std::string_view> markers) {
  std::string windows_form(lower_path);
  std::replace(windows_form.begin(), windows_form.end(), '/', '\\');
  // Markers are compared as given, so they must be lower case with backslashes; an empty list
  // matches nothing.
  return std::any_of(markers.begin(), markers.end(), [&](std::string_view marker) {
    return windows_form.find(marker) != std::string::npos;
  });
}

}  // namespace hx::scanner
