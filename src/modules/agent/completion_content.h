#pragma once
// The text of a whole (not streamed) chat completion reply.

#include "ipc/json.h"

namespace hx::agent {

// choices[0].message.content when every step is there and the content is a text; else null.
const ipc::Json* completion_content(const ipc::Json& document);

}  // namespace hx::agent
