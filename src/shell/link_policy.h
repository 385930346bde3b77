#pragma once

#include <string_view>

namespace hx::shell {

// Links the shell hands to the default browser or mail program: mailto:, tel:, http(s)://
// followed by a word character and more.
bool link_may_open(std::string_view link);

// Files that our own pages made (blob: addresses of the "halvorix" scheme), which the window saves
// where the user chooses; nothing else is downloaded.
bool page_download_allowed(std::string_view uri);

}  // namespace hx::shell
