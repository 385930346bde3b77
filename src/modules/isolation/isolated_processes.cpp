/*
 * Files a process record under a sandbox or a container, and lists such records. isolate_process
 * checks the ids, derives the level and stores the record in one access to the shared isolation
 * store, then reports the matching event in a separate step. A refused request leaves neither
 * record nor event.
 */
#include "modules/isolation/isolated_processes.h"

#include "core/text/uuid.h"
#include "modules/isolation/isolation_store.h"

namespace hx::isolation {
namespace {

IsolationLevel level_for(const IsolationContents& contents,
                         const std::optional<std::string>& sandbox_id) {
  // Relies on the caller having checked that exactly one id is given; only then does a missing
  // sandbox id mean a container.
  if (!sandbox_id) return IsolationLevel::Standard;  // a container
  const auto* sandbox = contents.sandboxes.find(*sandbox_id);
  return sandbox ? sandbox->isolation_level : IsolationLevel::Basic;
}

}  // namespace

std::expected<std::string, std::string> isolate_process(
    const std::string& process_name, const std::optional<std::string>& sandbox_id,
    const std::optional<std::string>& container_id) {
  const auto id = core::new_uuid_string();
  const auto now = platform::clock().now();
  auto made = isolation_store().with(
      [&](IsolationContents& contents) -> std::expected<IsolatedProcess, std::string> {
        if (!sandbox_id && !container_id)
          return std::unexpected("Must specify either sandbox or container");
        if (sandbox_id && container_id)
          return std::unexpected("Cannot specify both sandbox and container");
        IsolatedProcess process{.id = id,
                                .process_id = 0,
                                .name = process_name,
                                .sandbox_id = sandbox_id,
                                .container_id = container_id,
                                .isolation_level = level_for(contents, sandbox_id),
                                .started_at = now,
                                .status = ProcessStatus::Running};
        // Passed without a move, because the same record is returned next and the event is built
        // from it.
        keep_newest(contents.processes, process);
        return process;
      });
  if (!made) return std::unexpected(std::move(made.error()));
  ipc::Json details = ipc::Json::object();
  // A level without a name becomes an empty text instead of an error, since the record is already
  // stored by now.
  details["isolation_level"] = std::string(ipc::variant_name(made->isolation_level).value_or(""));
  // Comes after the store access has returned, so the event is not recorded from inside that
  // callback.
  record_isolation_event(IsolationEventType::ProcessIsolated, sandbox_id, container_id, made->id,
                         "Process '" + process_name + "' isolated", std::move(details));
  return made->id;
}

std::vector<IsolatedProcess> get_running_processes() {
  // Copies the records without looking at their status, so the caller's list does not depend on
  // the store afterwards.
  return isolation_store().read([](const IsolationContents& contents) {
    return std::vector<IsolatedProcess>(contents.processes.begin(), contents.processes.end());
  });
}

}  // namespace hx::isolation
