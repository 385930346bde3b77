#pragma once
// Container records named after an image under a profile, moved between Created, Running and
// Stopped. No container engine is contacted and no image is looked up.

#include <expected>
#include <string>

#include "modules/isolation/isolation_records.h"

namespace hx::isolation {

// Any name and image are accepted. Answers the new container's id.
std::expected<std::string, std::string> create_container(const std::string& name,
                                                         const std::string& image,
                                                         const std::string& profile_id);

}  // namespace hx::isolation
