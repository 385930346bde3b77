#pragma once
// Reading the state out of `sc query` output.

#include <string>
#include <string_view>

namespace hx::service {

// The first line naming a STATE that says RUNNING, STOPPED or PAUSED decides; the pending states
// and output without such a line give "unknown".
std::string service_state_from_query(std::string_view sc_output);

}  // namespace hx::service
