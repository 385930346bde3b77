/*
 * Carries out or previews one playbook action by choosing a handler from the action's name.
 * Handlers check the target first and turn a rejected one into a refusal text, so no tool starts
 * and no file moves for it. The carrying-out handlers then run a Windows tool or quarantine the
 * file, while the previews only query. The action names are spelled out separately in
 * carry_out_action, preview_action and acts_on_emulated_host, so a new action has to be considered
 * in all three.
 */
#include "modules/flagship/playbook_actions.h"

#include <fmt/format.h>

#include "modules/flagship/command_runner.h"
#include "modules/flagship/response_quarantine.h"
#include "modules/flagship/startup_items.h"
#include "modules/flagship/target_checks.h"
#include "platform/value_source.h"

namespace hx::flagship {
namespace {

CommandOutcome refused(std::string_view reason) {
  return {false, refused_text(reason)};
}

// The parsed number serves only as the check; taskkill gets the target text itself, so that text
// has to be a plain process id by then.
CommandOutcome kill_process(const std::string& target) {
  auto pid = check_process_target(target);
  if (!pid) return refused(pid.error());
  return run_command_with_args("taskkill", {"/F", "/PID", target});
}

// The target becomes part of two netsh arguments, the rule name and the remote address, which is
// why it is checked before either is built.
CommandOutcome block_address(const std::string& target) {
  if (auto checked = check_address_target(target); !checked) return refused(checked.error());
  return run_command_with_args(
      "netsh", {"advfirewall", "firewall", "add", "rule", "name=Halvorix_Block_" + target,
                "dir=out", "action=block", "remoteip=" + target, "protocol=any"});
}

CommandOutcome quarantine(const std::string& target) {
  // Fetched once, so that the check and the move work with the same folder.
  const auto folder = response_quarantine_folder();
  auto checked = check_quarantine_target(target, folder);
  if (checked) return quarantine_file(*checked, folder);
  if (checked.error().missing) return {false, "File not found: " + target};
  return refused(checked.error().reason);
}

// The value is read before it goes, so what it held stays in the action's message and with it
// in the audit trail.
CommandOutcome disable_startup_item(const std::string& target) {
  if (auto checked = check_startup_item_target(target); !checked) return refused(checked.error());
  CommandOutcome query =
      run_command_with_args("reg", {"query", std::string(kRunKey), "/v", target});
  // A failed query ends the action here with reg's own output, before anything is deleted.
  if (!query.success) return query;
  const auto value = find_registry_value(query.output, target);
  if (!value) return {false, "Registry entry '" + target + "' not found in startup"};
  // /f keeps reg from asking for confirmation, which nobody could answer here.
  CommandOutcome deleted =
      run_command_with_args("reg", {"delete", std::string(kRunKey), "/v", target, "/f"});
  if (deleted.success)
    deleted.output += fmt::format(" Removed value '{}' ({}): {}", target, value->type, value->data);
  return deleted;
}

// A valid address is always feasible; the single ping, with a wait of 1000 ms, only chooses the
// wording.
ActionPreview preview_block(const std::string& target) {
  if (auto checked = check_address_target(target); !checked)
    return {"block-ip", false, refused_text(checked.error())};
  const CommandOutcome ping = run_command_with_args("ping", {"-n", "1", "-w", "1000", target});
  // The text is searched instead of trusting the exit code, because Windows ping can exit with 0
  // when a router answers that the host is unreachable. Real replies carry a TTL.
  const bool reachable = ping.output.find("TTL=") != std::string::npos ||
                         ping.output.find("ttl=") != std::string::npos;
  return {"block-ip", true,
          reachable ? target + " is reachable — firewall rule will block outbound traffic"
                    : target +
                          " is not reachable — firewall rule will still be created as "
                          "preventive measure"};
}

ActionPreview preview_kill(const std::string& target) {
  auto pid = check_process_target(target);
  if (!pid) return {"kill-process", false, refused_text(pid.error())};
  const CommandOutcome listed = run_command_with_args("tasklist", {"/FI", "PID eq " + target});
  // tasklist also exits with 0 when its filter matches no process, so the id has to appear in the
  // output as well.
  if (listed.success && listed.output.find(target) != std::string::npos)
    return {"kill-process", true, "PID " + target + " is running and can be terminated"};
  return {"kill-process", false, "PID " + target + " not found — nothing to kill"};
}

// Applies the same check as quarantine, against the same folder, but stops before the move.
ActionPreview preview_quarantine(const std::string& target) {
  auto checked = check_quarantine_target(target, response_quarantine_folder());
  if (checked)
    return {"quarantine-file", true,
            fmt::format("File exists ({}) — will be moved to quarantine", checked->size)};
  if (checked.error().missing) return {"quarantine-file", false, "File not found: " + target};
  return {"quarantine-file", false, refused_text(checked.error().reason)};
}

// Sends the query that disable_startup_item starts with, and never the delete.
ActionPreview preview_startup_item(const std::string& target) {
  if (auto checked = check_startup_item_target(target); !checked)
    return {"disable-startup-item", false, refused_text(checked.error())};
  const CommandOutcome query =
      run_command_with_args("reg", {"query", std::string(kRunKey), "/v", target});
  if (query.success && query.output.find(target) != std::string::npos)
    return {"disable-startup-item", true,
            "Registry entry '" + target + "' found — will be removed from Run key"};
  return {"disable-startup-item", false, "Registry entry '" + target + "' not found in startup"};
}

}  // namespace

CommandOutcome carry_out_action(std::string_view action, const std::string& target) {
  if (action == "kill-process") return kill_process(target);
  if (action == "block-ip") return block_address(target);
  if (action == "quarantine-file") return quarantine(target);
  if (action == "disable-startup-item") return disable_startup_item(target);
  // An unknown name counts as a success although nothing ran, so it does not make a playbook fail.
  return {true, "Action '" + std::string(action) + "' acknowledged (no-op handler)"};
}

// Only two actions name a tool here. For others the text stays empty and the answer is false
// without asking for a source.
bool acts_on_emulated_host(std::string_view action) {
  std::string_view tool;
  if (action == "block-ip") tool = "netsh";
  if (action == "disable-startup-item") tool = "reg";
  return !tool.empty() && platform::tool_source(tool) == platform::ValueSource::EmulatedWindowsHost;
}

ActionPreview preview_action(std::string_view action, const std::string& target) {
  if (action == "kill-process") return preview_kill(target);
  if (action == "block-ip") return preview_block(target);
  if (action == "quarantine-file") return preview_quarantine(target);
  if (action == "disable-startup-item") return preview_startup_item(target);
  return {std::string(action), true,
          "Action '" + std::string(action) + "' would be logged (advisory only)"};
}

}  // namespace hx::flagship
