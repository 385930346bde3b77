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

// Newest started_at first; a negative limit means every row. Without a database: none.
std::expected<std::vector<ScanRecord>, std::string> recent_scans(std::int32_t limit);

}  // namespace hx::core

template <>
struct hx::ipc::RecordSchema<hx::core::ScanRecord> {
  using R = hx::core::ScanRecord;
  static constexpr std::string_view name = "ScanRecord";
  static constexpr auto fields() {
    return std::tuple{field("id", &R::id),
                      field("scan_type", &R::scan_type),
                      field("status", &R::status),
                      field("started_at", &R::started_at),
                      field("completed_at", &R::completed_at),
                      field("threats_found", &R::threats_found),
                      field("files_scanned", &R::files_scanned)};
  }
};
