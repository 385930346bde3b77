#pragma once
// Events from the assistant to every page. Whether a page heard one is not the sender's concern:
// the work goes on either way.

#include <string_view>

#include "ipc/json.h"

namespace hx::agent {

void emit_to_pages(std::string_view event, const ipc::Json& payload);

}  // namespace hx::agent
