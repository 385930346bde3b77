#include "modules/history/history_commands.h"

#include <optional>
#include <string>

#include "ipc/bounded.h"
#include "ipc/deferred.h"
#include "ipc/registry.h"
#include "modules/history/edr_timeline.h"
#include "modules/history/threat_history.h"
#include "modules/history/threat_stats.h"

namespace hx::history {

// Each body may wait for the history's import or for tools, so it runs on the blocking pool. The
// texts of a new event are kept, so their readers bound them.
void register_history_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using Text = ipc::Bounded<std::string, 4096>;
  using Long = ipc::Bounded<std::string, 65'536>;
  registry.add("get_threat_history", Mode::Async, {"query"}, [](std::optional<HistoryQuery> query) {
    return ipc::on_blocking_pool([q = std::move(query)] { return get_threat_history(q); });
  });
  registry.add("add_threat_event", Mode::Async, {"threatType", "severity", "source", "description"},
               [](Text type, Text severity, Text source, Long description) {
                 return ipc::on_blocking_pool(
                     [=] { return add_threat_event(type, severity, source, description); });
               });
  registry.add("get_threat_stats", Mode::Async, {},
               [] { return ipc::on_blocking_pool(get_threat_stats); });
  registry.add("get_edr_timeline", Mode::Async, {},
               [] { return ipc::on_blocking_pool(get_edr_timeline); });
}

}  // namespace hx::history
