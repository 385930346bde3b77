#pragma once
// HTTP status codes as failure texts show them.

#include <string>

namespace hx::management {

// The code, a blank and its standard reason phrase ("404 Not Found"); a code without one is
// followed by "<unknown status code>".
std::string status_text(int status);

}  // namespace hx::management
