/*
 * Walks scan targets on several workers and hands each entry that is no folder to a visitor. Both
 * scan passes and walk_target go through walk_scan_target, so they follow the same link and
 * exclusion rules and the count fits what is later examined. Workers may outlive the call that
 * started them, so what the callbacks need is copied into them or held by shared pointers.
 */
#include "modules/scanner/scan_walk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/text/unicode_text.h"
#include "modules/scanner/file_heuristics.h"
#include "modules/scanner/scan_state.h"
#include "platform/folder_walk.h"

namespace hx::scanner {
namespace {

using platform::WalkedEntry;
using platform::WalkStep;

// Entries must be in lower case, because excluded_name lowers the name before it searches here.
constexpr std::array<std::string_view, 15> kSkippedFolders{".vs",
                                                           ".git",
                                                           ".svn",
                                                           ".idea",
                                                           "target",
                                                           ".cargo",
                                                           "windows",
                                                           ".vscode",
                                                           "appdata",
                                                           "programdata",
                                                           "node_modules",
                                                           "$recycle.bin",
                                                           "program files",
                                                           "program files (x86)",
                                                           "system volume information"};

// Compares the whole name: "Node_Modules" is lowered and matches, "node_modules2" does not. A name
// that is not valid UTF-8 is never excluded, so its folder is walked.
bool excluded_name(const std::string& name) {
  if (!core::is_valid_utf8(name)) return false;
  return std::ranges::find(kSkippedFolders, core::unicode_lower(name)) != kSkippedFolders.end();
}

// Both passes: links to folders followed, a folder already on the way down never entered again,
// skipped names left out below the target. `visit` runs on the walk's workers, several at once.
platform::WalkEnd walk_scan_target(const std::filesystem::path& target,
                                   std::function<bool()> should_stop, bool ask_before_each_entry,
                                   std::function<void(const WalkedEntry&)> visit,
                                   unsigned workers = 0) {
  auto end = platform::walk_folder_tree(
      target,
      {.links = platform::FolderLinks::Follow,
       .workers = workers,
       .enter = [](const WalkedEntry& entry) { return !excluded_name(std::string(entry.name)); },
       .visit =
           [visit = std::move(visit)](const WalkedEntry& entry) {
             visit(entry);
             return WalkStep::Continue;
           },
       .should_stop = std::move(should_stop),
       .ask_before_each_entry = ask_before_each_entry});
  // A walk that yields no end value counts as finished, so one target that cannot be walked does
  // not keep a scan from going on to the next.
  return end.value_or(platform::WalkEnd::Finished);
}

}  // namespace

bool is_excluded_path(const std::filesystem::path& folder) {
  return excluded_name(folder.filename().string());
}

void walk_target(const std::filesystem::path& target, const WalkRules& rules) {
  // One lock around the caller's callbacks, so that they may keep plain state, and a stop they
  // answer is the last word: no file is handed on after it. Once the walk has returned, a worker
  // still on its way out calls nothing of the caller's.
  struct Gate {
    std::mutex mutex;
    bool closed = false;
  };
  // Shared with both callbacks, so a late worker still finds a live mutex and flag after this
  // function has returned.
  auto gate = std::make_shared<Gate>();
  auto stopped = [gate, should_stop = rules.should_stop] {
    std::lock_guard held(gate->mutex);
    // `closed` is tested first, so the caller's should_stop is not called once the walk is over.
    return gate->closed || should_stop();
  };
  walk_scan_target(target, stopped, rules.ask_before_each_entry,
                   [gate, rules](const WalkedEntry& entry) {
                     std::lock_guard held(gate->mutex);
                     if (gate->closed) return;
                     // Asked again under the lock that on_file runs under: a worker may have
                     // waited here while another was told to stop. It calls rules.should_stop
                     // directly, since `stopped` would lock the same mutex a second time.
                     if (rules.ask_before_each_entry && rules.should_stop()) return;
                     rules.on_file(entry.path());
                   });
  // Taking the lock waits for a callback still in progress; after closing, the caller may destroy
  // the state its callbacks use.
  std::lock_guard held(gate->mutex);
  gate->closed = true;
}

std::uint64_t count_files(const std::filesystem::path& target, std::string_view scan_id) {
  auto total = std::make_shared<std::atomic<std::uint64_t>>(0);
  // Stops are asked about only on entering a folder, so a stopped count may still finish the
  // entries of the current one. The id is copied because the view may not last as long as a
  // worker.
  walk_scan_target(
      target, [id = std::string(scan_id)] { return scan_should_stop(id); }, false,
      [total](const WalkedEntry&) { total->fetch_add(1, std::memory_order_relaxed); });
  return total->load();
}

void scan_directory(const std::filesystem::path& target, std::string_view scan_id,
                    std::uint32_t target_index) {
  walk_scan_target(
      target, [id = std::string(scan_id)] { return scan_should_stop(id); }, true,
      [id = std::string(scan_id), target_index](const WalkedEntry& entry) {
        // Builds the key that threats are sorted by at the end: target, folder position, then
        // index in the folder. For target 1, folder position 2, 0 and index 5 it is 1, 2, 0, 5,
        // whichever worker gets there first.
        platform::WalkPosition order{target_index};
        order.insert(order.end(), entry.folder_position.begin(), entry.folder_position.end());
        order.push_back(entry.index);
        // The reader holds `entry` by reference, so it may be called only until this visit
        // returns.
        analyze_file_heuristics(entry.path(), id, std::move(order),
                                [&entry](std::size_t count, std::uint64_t max_size) {
                                  return entry.read_head(count, max_size);
                                });
      });
}

}  // namespace hx::scanner
