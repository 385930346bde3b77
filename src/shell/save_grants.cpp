#include "shell/save_grants.h"

#include <cstdint>
#include <vector>

#include "platform/file_write.h"
#include "shell/request_member.h"

namespace hx::shell {

void SaveGrants::grant(const std::string& path) {
  std::lock_guard lock(mutex_);
  paths_.insert(path);
}

bool SaveGrants::granted(const std::string& path) {
  std::lock_guard lock(mutex_);
  return paths_.contains(path);
}

std::expected<ipc::Json, std::string> SaveGrants::write_text_file(const ipc::Json& request) {
  auto path = request_member<std::string>(request, "path");
  auto contents = request_member<std::vector<std::uint8_t>>(request, "contents");
  if (!path || !contents)
    return std::unexpected("write_text_file needs a path and contents as byte values");
  if (!granted(*path))
    return std::unexpected("path not allowed by the file-access scope: " + *path);
  auto written =
      platform::write_file_atomically(*path, std::string(contents->begin(), contents->end()));
  if (!written) return std::unexpected("cannot write " + *path + ": " + written.error());
  return ipc::Json(nullptr);
}

}  // namespace hx::shell
