#pragma once
// Sandbox records made from a profile, moved between Created, Running and Stopped.

#include <expected>
#include <string>

#include "modules/isolation/isolation_records.h"

namespace hx::isolation {

// Strict and Maximum have no network, Standard NAT, None and Basic a bridge.
NetworkAccess network_access_for(IsolationLevel level);

// Any name, empty or taken, is accepted. Answers the new sandbox's id.
std::expected<std::string, std::string> create_sandbox(const std::string& name,
                                                       const std::string& profile_id);

}  // namespace hx::isolation
