/*
 * Controls the service by running `sc` and turning exit codes and output into results. Runs that
 * settle a command's outcome go through decisive, which builds the error text; the results of the
 * supporting runs are dropped. Status questions use the same runner and leave the reading of the
 * state to service_state_from_query.
 */
#include "modules/service/service_control.h"

#include <thread>

#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "modules/service/sc_query.h"
#include "modules/service/service_names.h"
#include "platform/process_context.h"
#include "platform/tool_runner.h"

namespace hx::service {
namespace {

// A tool that cannot be started comes back as an error, one that ran and failed as a value with a
// nonzero exit code; callers have to handle both.
platform::ToolResult run_sc(std::vector<std::string> args) {
  return platform::tool_runner().run({"sc", std::move(args), std::nullopt});
}

std::vector<std::string> on_service(std::string_view action) {
  return {std::string(action), std::string(kServiceName)};
}

// `sc` writes its errors on standard output; without a standard error, its output says why.
std::string failure_reason(const platform::ToolOutput& output) {
  if (!output.stderr_text.empty()) return core::lossy_utf8(output.stderr_text);
  std::string reason;
  // Joins the lines that are not blank with single spaces: "FAILED 5:", a blank line and "Access
  // is denied." become "FAILED 5: Access is denied."
  for (std::string_view line : core::text_lines(output.stdout_text)) {
    line = core::trim_ascii(line);
    if (line.empty()) continue;
    if (!reason.empty()) reason += ' ';
    reason += line;
  }
  return core::lossy_utf8(reason);
}

// A run that decides its command: it must start and exit 0.
std::expected<void, std::string> decisive(const platform::ToolResult& ran,
                                          std::string_view failure_prefix) {
  // Has to come before the exit code is read, since a run that never started holds no output.
  if (!ran) return std::unexpected("Failed to execute sc command: " + ran.error().message);
  if (ran->exit_code != 0)
    return std::unexpected(std::string(failure_prefix) + failure_reason(*ran));
  return {};
}

bool succeeded(const platform::ToolResult& ran) {
  return ran && ran->exit_code == 0;
}

bool query_service_state() {
  // Also false when `sc` itself cannot be started, so that case reads as not installed.
  return succeeded(run_sc(on_service("query")));
}

// Ignores the exit code: if the service vanishes after the first query, the text has no matching
// STATE line and the answer is "unknown".
std::string installed_state() {
  auto ran = run_sc(on_service("query"));
  if (!ran) return "unknown";
  return service_state_from_query(ran->stdout_text);
}

// On Windows `net session` succeeds only with administrator rights, so its exit code serves as the
// answer and its output is not used.
bool may_install() {
  return succeeded(platform::tool_runner().run({"net", {"session"}, std::nullopt}));
}

void sleep_for(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace

// The inner quotes keep a program path with spaces in one piece, apart from the service-mode
// argument that follows it.
std::vector<std::string> create_arguments(const std::string& executable) {
  return {"create", std::string(kServiceName),
          "binPath= \"" + executable + "\" " + std::string(kServiceArgument),
          "DisplayName= " + std::string(kServiceDisplayName), "start= auto"};
}

std::expected<void, std::string> install_service() {
  auto executable = platform::executable_path();
  if (!executable)
    return std::unexpected(
        "Failed to get executable path: the system cannot tell where the "
        "running program lies");
  auto created =
      decisive(run_sc(create_arguments(executable->string())), "Failed to create service: ");
  // Without a created service there is nothing for the next two runs to configure.
  if (!created) return created;
  // The results of this run and the next are dropped: the service exists by now, so a missing
  // description or restart rule does not fail the install.
  run_sc({"description", std::string(kServiceName), std::string(kServiceDescription)});
  // The failure count resets after 86,400 seconds, one day; each of the three restarts waits
  // 60,000 milliseconds, one minute.
  run_sc({"failure", std::string(kServiceName), "reset= 86400",
          "actions= restart/60000/restart/60000/restart/60000"});
  return {};
}

std::expected<void, std::string> uninstall_service(const Pause& pause) {
  // The result is dropped because stopping a service that is not running fails, and it must still
  // be deleted.
  run_sc(on_service("stop"));
  // `sc stop` only sends the request and does not wait for the service to end, so this gives it
  // time before the delete. A caller can pass its own `pause` to avoid the real wait.
  pause(kUninstallWait);
  return decisive(run_sc(on_service("delete")), "Failed to delete service: ");
}

std::expected<void, std::string> uninstall_service() {
  return uninstall_service(&sleep_for);
}

std::expected<void, std::string> start_service() {
  // Success means the start was accepted; a status asked right afterwards can still be "unknown"
  // while the service is pending.
  return decisive(run_sc(on_service("start")), "Failed to start service: ");
}

std::expected<void, std::string> stop_service() {
  return decisive(run_sc(on_service("stop")), "Failed to stop service: ");
}

ServiceStatus get_service_status() {
  ServiceStatus status;
  status.installed = query_service_state();
  // Asks for the state only when the first query succeeded, which keeps "not_installed" distinct
  // from "unknown".
  status.status = status.installed ? installed_state() : "not_installed";
  status.can_install = may_install();
  return status;
}

bool is_service_installed() {
  return query_service_state();
}

}  // namespace hx::service
