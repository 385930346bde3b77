/*
 * Holds the paths that may be written and writes to them. The set answers lookups while the queue
 * keeps the same paths by age; both change together under the mutex.
 */
#include "shell/save_grants.h"

#include <algorithm>

#include "platform/file_write.h"
#include "shell/request_member.h"
#include "shell/save_path.h"

namespace hx::shell {

// Granting a held path again does not renew it: it keeps its place in the queue and lapses in its
// old turn.
void SaveGrants::grant(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (paths_.insert(path).second) order_.push_back(path);
  while (paths_.size() > kMaxGrants) {
    paths_.erase(order_.front());
    order_.pop_front();
  }
}

void SaveGrants::revoke(const std::string& path) {
  std::lock_guard lock(mutex_);
  // The queue is searched only when the set held the path, so the iterator passed to erase is a
  // real element.
  if (paths_.erase(path)) order_.erase(std::ranges::find(order_, path));
}

bool SaveGrants::granted(const std::string& path) {
  std::lock_guard lock(mutex_);
  return paths_.contains(path);
}

std::expected<ipc::Json, std::string> SaveGrants::write_text_file(const ipc::Json& request) {
  auto path = request_member<std::string>(request, "path");
  auto contents = request_member<std::string>(request, "contents");
  if (!path || !contents)
    return std::unexpected("write_text_file needs a path and contents as text");
  // The path must match the granted text exactly. A write does not use up the grant, so the same
  // file can be saved again.
  if (!granted(*path))
    return std::unexpected("path not allowed by the file-access scope: " + *path);
  // What is there may have changed since the user chose the path.
  auto target = resolve_save_path(*path);
  if (!target) return std::unexpected("cannot write " + *path + ": " + target.error());
  auto written = platform::write_file_atomically(target->path, *contents);
  if (!written) return std::unexpected("cannot write " + *path + ": " + written.error());
  return ipc::Json(nullptr);
}

}  // namespace hx::shell
