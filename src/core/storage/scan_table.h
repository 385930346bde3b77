#pragma once
// Rows of the table scans, as the recent-scans query answers them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::core {

struct ScanRecord {
  std::string id;
  std::string scan_type;
  std::string status;
  platform::SystemTime started_at;
  std::optional<platform::SystemTime> completed_at;
  std::int32_t threats_found = 0;
  std::int64_t files_scanned = 0;
};
HX_RECORD(ScanRecord, id, scan_type, status, started_at, completed_at, threats_found,
          files_scanned);

// Newest started_at first; a negative limit means every row. Without a database: none.
[[nodiscard]] std::expected<std::vector<ScanRecord>, std::string> recent_scans(std::int32_t limit);

}  // namespace hx::core
