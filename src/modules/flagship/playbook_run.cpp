/*
 * Finds a playbook by id and puts its actions, in catalogue order, through either the real run or
 * the preview. Both paths test the target's length and trim it for each action, then hand over to
 * the action code. A real run also writes one audit entry per action and sums up the success at
 * the end, while a preview only gathers answers and words a recommendation from them.
 */
#include "modules/flagship/playbook_run.h"

#include <algorithm>

#include "core/text/tool_text.h"
#include "core/text/uuid.h"
#include "modules/flagship/command_runner.h"
#include "modules/flagship/playbook_actions.h"
#include "modules/flagship/playbook_audit.h"
#include "modules/flagship/playbook_catalogue.h"
#include "modules/flagship/target_checks.h"
#include "platform/clock.h"
#include "platform/time_text.h"

namespace hx::flagship {
namespace {

std::string now_text() {
  return platform::to_rfc3339_offset(platform::clock().now());
}

std::string unknown(const std::string& playbook_id) {
  return "Unknown playbook: " + playbook_id;
}

// Each action against the target without its surrounding blanks, unless the target as given is
// too long for any.
CommandOutcome carried_out(std::string_view action, const std::string& target) {
  // Measured before trimming, so 4,097 bytes are refused even when most are blanks. The refusal is
  // an ordinary failed outcome, which lets the run record it like any other.
  if (auto length = check_target_length(target); !length)
    return {false, refused_text(length.error())};
  return carry_out_action(action, std::string(core::trim_ascii(target)));
}

ActionPreview previewed(std::string_view action, const std::string& target) {
  // The same test as in a real run, so that a preview does not call feasible what the run would
  // refuse for its length.
  if (auto length = check_target_length(target); !length)
    return {std::string(action), false, refused_text(length.error())};
  return preview_action(action, std::string(core::trim_ascii(target)));
}

}  // namespace

std::expected<PlaybookExecution, std::string> execute_playbook(const std::string& playbook_id,
                                                               const std::string& target) {
  const auto playbook = find_playbook(playbook_id);
  if (!playbook) return std::unexpected(unknown(playbook_id));
  if (!playbook->enabled)
    return std::unexpected("Playbook '" + playbook->name +
                           "' is disabled — enable it before executing");
  // Keeps the target as the caller gave it, untrimmed. The end time and the success are
  // placeholders until the actions have run.
  PlaybookExecution execution{
      core::new_uuid_string(), playbook_id, target, now_text(), "", true, {}};
  // A failed action does not end the loop: if kill-process fails, quarantine-file and
  // notify-operator are still tried with the same target.
  for (const std::string& action : playbook->actions) {
    const CommandOutcome outcome = carried_out(action, target);
    // Written before the next action starts, so the trail follows the order of execution.
    new_playbook_audit_entry(playbook_id, target, action, outcome.success, outcome.output);
    execution.action_results.push_back({action, outcome.success, outcome.output});
  }
  execution.finished_at = now_text();
  // One failed action makes the whole execution unsuccessful, yet it is still returned as a value
  // with the result of each action.
  execution.success = std::ranges::all_of(
      execution.action_results, [](const ActionResult& result) { return result.success; });
  return execution;
}

std::expected<DryRunResult, std::string> run_autonomous_response_dry_run(
    const std::string& playbook_id, const std::string& target) {
  // The enabled switch is not consulted here, so a disabled playbook can be previewed too.
  const auto playbook = find_playbook(playbook_id);
  if (!playbook) return std::unexpected(unknown(playbook_id));
  DryRunResult result{
      playbook_id, target, {}, "Medium operational impact; low containment latency.", ""};
  for (const std::string& action : playbook->actions)
    result.actions_preview.push_back(previewed(action, target));
  const bool all_feasible = std::ranges::all_of(
      result.actions_preview, [](const ActionPreview& preview) { return preview.feasible; });
  result.recommendation =
      all_feasible ? "All actions are feasible. Safe to execute in monitored mode."
                   : "Some actions cannot be completed — review details before executing.";
  return result;
}

}  // namespace hx::flagship
