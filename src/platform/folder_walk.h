#pragma once
// One walk of a folder tree on worker threads (platform/workers.h). Folders are handed out to the
// workers; each lists its folder with one readdir pass, opens sub-folders relative to the open
// parent and looks at an entry's metadata only where the listing's type does not tell. The
// callbacks run on the workers, several at once, so what they gather they keep per worker
// (WalkedEntry::worker) or behind their own lock; where an order is shown, they sort by
// WalkedEntry::position after the walk.
//
// The callbacks' lifetime: a stopped walk returns without waiting for a callback still running
// (a slow file holds its worker), so a callback may run after walk_folder_tree has returned.
// Whatever the callbacks reach they own: they capture values, or a std::shared_ptr to what the
// caller reads after the walk, never a reference to the caller's own objects.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/entry_listing.h"
#include "platform/file_read.h"

namespace hx::platform {

// Where an entry stands in a one-thread depth-first walk that lists each folder in the order the
// file system gives it: its index in each folder from the root down. Comparing two positions
// orders the entries as that walk would meet them.
using WalkPosition = std::vector<std::uint32_t>;

// Whatever the rule, a folder already on the way down from the root is not walked again, so a
// link loop or a folder mounted inside itself ends.
enum class FolderLinks {
  Skip,    // a link is an entry of type Link, never followed
  Follow,  // a link leading to a folder is walked as a folder
};

enum class WalkStep { Continue, EndFolder };

struct EntryFacts {
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;  // last write, whole seconds since 1970-01-01 UTC
};

struct WalkedEntry {
  const std::filesystem::path& folder;  // the folder that lists it, as reached from the root
  std::string_view name;                // as the file system gives it
  EntryType type;                       // Folder also for a followed link to a folder
  int depth;                            // of the listing folder: 0 for the root's own entries
  unsigned worker;                      // the worker it runs on, below the walk's worker count
  const WalkPosition& folder_position;  // the listing folder's position (empty for the root)
  std::uint32_t index;                  // the entry's index in its folder's listing

  std::filesystem::path path() const { return folder / name; }
  WalkPosition position() const;
  // The entry's own size and last write (a link is not followed).
  [[nodiscard]] std::expected<EntryFacts, OpenFailure> facts() const;
  // read_file_head of the entry, without looking up its whole path again.
  [[nodiscard]] std::optional<std::string> read_head(std::size_t count,
                                                     std::uint64_t max_size) const;
  // Opens the entry when it is itself a regular file (a link is refused, a pipe or device never
  // opened).
  [[nodiscard]] std::expected<RegularFileReader, OpenFailure> open_file() const;

  int folder_fd;  // the listing folder, open for the callback's duration
};

struct WalkRules {
  FolderLinks links = FolderLinks::Skip;
  unsigned workers = 0;  // 0: worker_count()
  // Asked for each folder entry; true to walk into it. Unset: every folder is walked.
  std::function<bool(const WalkedEntry&)> enter;
  // Each entry that is no folder. EndFolder leaves the rest of its folder unlisted.
  std::function<WalkStep(const WalkedEntry&)> visit;
  // A folder whose listing failed part way, with the system's reason; its earlier entries stay
  // visited.
  std::function<void(const std::filesystem::path& folder, int depth, const std::string& reason)>
      listing_failed;
  // A sub-folder that could not be opened, with the kind of failure; it is passed over (also
  // when this is unset).
  std::function<void(const std::filesystem::path& folder, int depth, const OpenFailure& failure)>
      folder_unopened;
  // Asked on entering each folder, and before every entry when ask_before_each_entry is set.
  std::function<bool()> should_stop;
  bool ask_before_each_entry = false;
  // Skip: a link in the root's own place is refused (OtherKind) instead of followed.
  FolderLinks root_link = FolderLinks::Follow;
};

enum class WalkEnd { Finished, Stopped };

// Walks the folder `root` (a link there followed unless rules.root_link says Skip), never entering
// a folder of the kernel's interface file systems (proc, sysfs, ...). Returns once every folder is
// walked and every callback returned, or as soon as a stop is seen (should_stop, or `stop`
// requested): no worker then starts on another entry, and a callback still running (a slow file) is
// not waited for. The rules are copied, since such a callback may outlive the call (see the
// lifetime above). The root's failure to open is the system's reason.
[[nodiscard]] std::expected<WalkEnd, OpenFailure> walk_folder_tree(
    const std::filesystem::path& root, WalkRules rules, std::stop_token stop = {});

}  // namespace hx::platform
