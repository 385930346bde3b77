#pragma once
// The order in which an object's members were written is part of what a reply promises.

#include <string>
#include <vector>

#include "ipc/json.h"

namespace hx::test {

// The object's member names in their order.
std::vector<std::string> keys_of(const ipc::Json& object);

}  // namespace hx::test
