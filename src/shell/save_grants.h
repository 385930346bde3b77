#pragma once
// Which files a page may write: only those the user chose in a save dialog of this process.
// The desktop shell and the loopback bridge both keep their grants here, so the rule and the
// write are one piece of code whatever asked where to save.

#include <cstddef>
#include <deque>
#include <expected>
#include <mutex>
#include <set>
#include <string>

#include "ipc/json.h"

namespace hx::shell {

class SaveGrants {
 public:
  // Every save dialog grants a path; past this many the oldest grant lapses.
  static constexpr std::size_t kMaxGrants = 10'000;

  // The user chose `path` to save to; it may be written from now on.
  void grant(const std::string& path);
  // The user has not (yet) agreed to replace the file at `path`: it may not be written.
  void revoke(const std::string& path);

  // request: {path, contents: text}. Writes the text as UTF-8, atomically, to a granted path
  // that still holds a regular file or nothing; anything else is refused and touched not at
  // all. Answers null or a failure. Text, not byte values: an export of some megabytes then fits
  // the bridge's request body.
  [[nodiscard]] std::expected<ipc::Json, std::string> write_text_file(const ipc::Json& request);

 private:
  [[nodiscard]] bool granted(const std::string& path);

  // The bridge answers requests on several threads.
  std::mutex mutex_;
  std::set<std::string> paths_;
  std::deque<std::string> order_;  // paths_, oldest grant first
};

}  // namespace hx::shell
