#pragma once
// The three isolation profiles every store starts with; no command adds or changes a profile.

#include <vector>

#include "modules/isolation/isolation_records.h"

namespace hx::isolation {

// "web-browsing", "file-analysis" and "development", in that order, each with one policy.
std::vector<IsolationProfile> builtin_isolation_profiles();

}  // namespace hx::isolation
