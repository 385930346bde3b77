#include "core/storage/storage_commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/storage/activity_log.h"
#include "core/storage/scan_table.h"
#include "core/storage/settings_store.h"
#include "core/storage/threat_statistics.h"
#include "ipc/bounded.h"
#include "ipc/registry.h"

namespace hx::core {
namespace {

constexpr std::int32_t kDefaultScanLimit = 20;
constexpr std::int32_t kDefaultLoggedActivityLimit = 50;

// What a caller may store under one setting: a key as long as a name, a value as long as a
// message.
using SettingKey = ipc::Bounded<std::string, 4096>;
using SettingValue = ipc::Bounded<std::string, 65'536>;

// A store failure as the pages see it.
template <class T>
[[nodiscard]] std::expected<T, std::string> as_command(std::expected<T, std::string> result) {
  if (!result) return std::unexpected("Database error: " + result.error());
  return result;
}

}  // namespace

void register_storage_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using Limit = std::optional<std::int32_t>;
  registry.add("db_get_setting", Mode::Sync, {"key"},
               [](std::string key) { return as_command(get_setting(key)); });
  registry.add(
      "db_set_setting", Mode::Sync, {"key", "value"},
      [](SettingKey key, SettingValue value) { return as_command(set_setting(key, value)); });
  registry.add("db_get_recent_scans", Mode::Sync, {"limit"}, [](Limit limit) {
    return as_command(recent_scans(limit.value_or(kDefaultScanLimit)));
  });
  registry.add("db_get_threat_stats", Mode::Sync, {},
               [] { return as_command(get_threat_statistics()); });
  registry.add("db_get_recent_activity", Mode::Sync, {"limit"}, [](Limit limit) {
    return as_command(recent_activity_log(limit.value_or(kDefaultLoggedActivityLimit)));
  });
}

}  // namespace hx::core
