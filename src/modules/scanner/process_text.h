#pragma once
// How the process analyses look at a process's name and executable path: in lower case, with the
// temporary-folder markers written Windows' way.

#include <initializer_list>
#include <string>
#include <string_view>

namespace hx::scanner {

// Unicode lower case; ill-formed UTF-8 is first made readable.
std::string lower_text(std::string_view text);

// True when the lower-case path, with "/" read as "\", holds one of the markers ("\temp\", ...);
// so a Linux path such as /tmp/x is found by the marker "\tmp\".
bool path_has_marker(std::string_view lower_path, std::initializer_list<std::string_view> markers);

}  // namespace hx::scanner
