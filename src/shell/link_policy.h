#pragma once

#include <string_view>

namespace hx::shell {

// Links the shell hands to the default browser or mail program: mailto:, tel:, http(s)://
// followed by a word character and more.
bool link_may_open(std::string_view link);

}  // namespace hx::shell
