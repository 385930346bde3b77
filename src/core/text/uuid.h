#pragma once

#include <string>

namespace hx::core {

// A new random version-4 UUID, 36 lower-case characters with hyphens, drawn from the
// process-wide random source. The id of every record the program creates at run time.
std::string new_uuid_string();

}  // namespace hx::core
