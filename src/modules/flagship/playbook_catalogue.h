#pragma once
// The fixed catalogue of response playbooks, built anew on every use.

#include <optional>
#include <string_view>
#include <vector>

#include "modules/flagship/flagship_records.h"

namespace hx::flagship {

std::vector<ResponsePlaybook> playbook_catalogue();

// The first playbook whose id is exactly `id`.
[[nodiscard]] std::optional<ResponsePlaybook> find_playbook(std::string_view id);

}  // namespace hx::flagship
