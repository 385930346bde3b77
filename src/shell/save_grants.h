#pragma once
// Which files a page may write: only those granted by a save step of this process. In the
// desktop shell that is the path the user chose in the save dialog; through the loopback bridge
// it is the path the page names, granted when nothing is there yet or the page says "replace".
// Both keep their grants here, so the rule and the write are one piece of code.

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
  // Every save step grants a path; past this many the oldest grant lapses.
  static constexpr std::size_t kMaxGrants = 10'000;

  // `path` was chosen (desktop) or named (bridge) to save to; it may be written from now on.
  void grant(const std::string& path);
  // Replacing the file at `path` has not (yet) been agreed: it may not be written.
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
