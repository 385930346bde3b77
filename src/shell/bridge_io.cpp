/*
 * Keeps connections alive in a map keyed by their address, under one mutex. Once closed_ is set it
 * stays set, so add refuses late arrivals.
 */
#include "shell/bridge_io.h"

#include <vector>

namespace hx::shell::bridge_io {

bool ConnectionSet::add(std::shared_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  // Read before the move below, which leaves connection null.
  const Connection* key = connection.get();
  open_.emplace(key, std::move(connection));
  return true;
}

void ConnectionSet::remove(const Connection* connection) {
  std::shared_ptr<Connection> dropped;  // released outside the lock
  std::lock_guard lock(mutex_);
  auto found = open_.find(connection);
  if (found == open_.end()) return;
  dropped = std::move(found->second);
  open_.erase(found);
}

std::size_t ConnectionSet::size() {
  std::lock_guard lock(mutex_);
  return open_.size();
}

void ConnectionSet::close_all() {
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (const auto& [key, connection] : open_) open.push_back(connection);
  }
  // Called without the lock, since a close that led to remove would lock the same mutex again. The
  // entries stay in the map until removed.
  for (const auto& connection : open) connection->close();
}

void ConnectionSet::clear() {
  // Declared before the lock, so the connections are destroyed after it is released.
  std::unordered_map<const Connection*, std::shared_ptr<Connection>> dropped;
  std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(open_);
}

}  // namespace hx::shell::bridge_io
