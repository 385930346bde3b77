#pragma once
// Carrying out a playbook against one target, and previewing it with harmless queries. Every
// target is checked before a tool starts or a file moves.

#include <expected>
#include <string>

#include "modules/flagship/flagship_records.h"

namespace hx::flagship {

// Every action in order, each recorded in the audit trail; only an unknown or disabled playbook
// fails the command.
[[nodiscard]] std::expected<PlaybookExecution, std::string> execute_playbook(
    const std::string& playbook_id, const std::string& target);

// What each action would do; changes nothing and records nothing.
[[nodiscard]] std::expected<DryRunResult, std::string> run_autonomous_response_dry_run(
    const std::string& playbook_id, const std::string& target);

}  // namespace hx::flagship
