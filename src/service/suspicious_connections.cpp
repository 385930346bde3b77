/*
 * Picks connections by remote port, works out which are new since the last listing and stores a
 * threat row for each one handed to it. The three steps are separate calls: the selection feeds
 * newly_opened, and its result is meant for record_suspicious_connection. Only OpenConnections
 * keeps state between listings.
 */
#include "service/suspicious_connections.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/storage/database.h"
#include "core/text/uuid.h"
#include "platform/clock.h"
#include "platform/time_text.h"

namespace hx::service {
namespace {

// The placeholders are numbered in the order insert_threat binds them; file_path receives the
// process name.
constexpr std::string_view kInsertThreat =
    "INSERT INTO threats (id, scan_id, name, severity, file_path, detected_at, status, "
    "action_taken) VALUES (?1, NULL, ?2, 'high', ?3, ?4, 'detected', NULL)";

core::sql::Result<void> insert_threat(core::sql::Connection& db, const std::string& id,
                                      const std::string& name, const std::string& file_path,
                                      const std::string& detected_at) {
  auto statement = db.prepare(kInsertThreat);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto bound = statement->bind_all(id, name, file_path, detected_at);
  if (!bound) return bound;
  return statement->run();
}

}  // namespace

// A connection to remote port 4444 is kept, while one from local port 4444 to remote port 443 is
// not.
std::vector<ObservedConnection> suspicious_connections(
    const std::vector<ObservedConnection>& connections) {
  std::vector<ObservedConnection> selected;
  for (const auto& connection : connections) {
    if (std::ranges::find(kSuspiciousRemotePorts, connection.remote_port) !=
        kSuspiciousRemotePorts.end())
      selected.push_back(connection);
  }
  return selected;
}

// With A open last time and A, B, B listed now, the result is B once: A is found in open_, the
// second B in now_open. The same two ends under another process id count as new.
std::vector<ObservedConnection> OpenConnections::newly_opened(
    const std::vector<ObservedConnection>& selected) {
  std::set<Key> now_open;
  std::vector<ObservedConnection> fresh;
  for (const auto& connection : selected) {
    Key key{connection.local_address, connection.local_port, connection.remote_address,
            connection.remote_port, connection.process_id};
    if (!open_.contains(key) && !now_open.contains(key)) fresh.push_back(connection);
    now_open.insert(std::move(key));
  }
  // Replaced only after the loop, since each comparison needs the previous set. Connections
  // missing from this listing drop out here.
  open_ = std::move(now_open);
  return fresh;
}

std::string threat_name(const ObservedConnection& connection) {
  return fmt::format("Suspicious connection to {}:{}", connection.remote_address,
                     connection.remote_port);
}

void record_suspicious_connection(const ObservedConnection& connection) {
  const std::string id = core::new_uuid_string();
  const std::string name = threat_name(connection);
  const std::string detected_at = platform::to_rfc3339_offset(platform::clock().now());
  [[maybe_unused]] auto stored = core::Database::instance().with_connection(
      [&](core::sql::Connection& db) {
        return insert_threat(db, id, name, connection.process_name, detected_at);
      },
      core::sql::Result<void>());
}

}  // namespace hx::service
