/*
 * Ties the names of the isolation commands to the functions that carry them out. Each entry gives
 * the registry a name, a mode, the argument names and a callable. Where callers supply text, a
 * small lambda takes it in bounded form and passes it on to the sandbox, container or process
 * functions, which do the work; no state is kept here.
 */
#include "modules/isolation/isolation_commands.h"

#include <optional>
#include <string>
#include <utility>

#include "ipc/bounded.h"
#include "ipc/registry.h"
#include "modules/isolation/containers.h"
#include "modules/isolation/isolated_processes.h"
#include "modules/isolation/isolation_overview.h"
#include "modules/isolation/record_lifecycle.h"
#include "modules/isolation/sandboxes.h"

namespace hx::isolation {

namespace {

// Every name, image and id a caller hands in is read up to this many bytes: they are kept in
// records and events, and shown in failure texts.
using Text = ipc::Bounded<std::string, 4096>;

// Keeps an absent text absent and an empty one present, a difference isolate_process depends on
// when it counts the ids it was given. The cast reaches the string inside the wrapper, so it can
// be moved out instead of copied.
std::optional<std::string> plain(std::optional<Text> text) {
  if (!text) return std::nullopt;
  return std::move(static_cast<std::string&>(*text));
}

}  // namespace

// Every isolation command is synchronous and keeps records only.
void register_isolation_commands(ipc::Registry& registry) {
  using ipc::Mode;
  registry.add("get_isolation_profiles", Mode::Sync, {}, &get_isolation_profiles);
  // The argument names stand in the order of the lambda's parameters. Both are of type Text, so
  // swapping them on one side only would still compile.
  registry.add("create_sandbox", Mode::Sync, {"name", "profileId"},
               [](Text name, Text profile) { return create_sandbox(name, profile); });
  // Sandboxes and containers share the start, stop and list templates; the type argument picks the
  // kind of record.
  registry.add("start_sandbox", Mode::Sync, {"sandboxId"},
               [](Text id) { return start_record<Sandbox>(id); });
  registry.add("stop_sandbox", Mode::Sync, {"sandboxId"},
               [](Text id) { return stop_record<Sandbox>(id); });
  registry.add("get_sandboxes", Mode::Sync, {}, &list_records<Sandbox>);
  registry.add(
      "create_container", Mode::Sync, {"name", "image", "profileId"},
      [](Text name, Text image, Text profile) { return create_container(name, image, profile); });
  registry.add("start_container", Mode::Sync, {"containerId"},
               [](Text id) { return start_record<Container>(id); });
  registry.add("stop_container", Mode::Sync, {"containerId"},
               [](Text id) { return stop_record<Container>(id); });
  registry.add("get_containers", Mode::Sync, {}, &list_records<Container>);
  registry.add("isolate_process", Mode::Sync, {"processName", "sandboxId", "containerId"},
               [](Text name, std::optional<Text> sandbox, std::optional<Text> container) {
                 // Both ids may be missing here, so that isolate_process itself can answer neither
                 // or both with its own message.
                 return isolate_process(name, plain(std::move(sandbox)),
                                        plain(std::move(container)));
               });
  registry.add("get_running_processes", Mode::Sync, {}, &get_running_processes);
  // The limit is optional: without one, get_isolation_events applies kDefaultEventLimit.
  registry.add("get_isolation_events", Mode::Sync, {"limit"}, &get_isolation_events);
  registry.add("get_isolation_dashboard", Mode::Sync, {}, &get_isolation_dashboard);
}

}  // namespace hx::isolation
