#include "modules/scanner/scan_walk.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text/unicode_text.h"
#include "modules/scanner/file_heuristics.h"
#include "modules/scanner/scan_state.h"
#include "platform/folder_listing.h"

namespace hx::scanner {
namespace {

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

// One folder of the current descent with the entries still to visit. Walking with an explicit
// stack keeps a deep tree from exhausting the thread's stack.
struct Level {
  std::filesystem::path folder;
  platform::FolderId id;
  std::vector<platform::FolderEntry> entries;
  std::size_t next = 0;
};

Level open_level(std::filesystem::path folder, platform::OpenFolder opened) {
  platform::FolderId id = opened.id();
  return {std::move(folder), id, opened.entries(), 0};
}

bool on_descent(const std::vector<Level>& descent, const platform::FolderId& id) {
  return std::ranges::any_of(descent, [&](const Level& level) { return level.id == id; });
}

// The sub-folder opened for walking, or nothing when the walk must not enter it.
std::optional<platform::OpenFolder> enterable(const std::filesystem::path& folder,
                                              const std::vector<Level>& descent) {
  if (is_excluded_path(folder)) return std::nullopt;
  auto opened = platform::OpenFolder::open(folder);
  if (!opened || on_descent(descent, opened->id())) return std::nullopt;
  return std::move(*opened);
}

}  // namespace

bool is_excluded_path(const std::filesystem::path& folder) {
  const std::string name = folder.filename().string();
  if (!core::is_valid_utf8(name)) return false;
  return std::ranges::find(kSkippedFolders, core::unicode_lower(name)) != kSkippedFolders.end();
}

void walk_target(const std::filesystem::path& target, const WalkRules& rules) {
  if (rules.should_stop()) return;
  auto root = platform::OpenFolder::open(target);
  if (!root) return;
  std::vector<Level> descent;
  descent.push_back(open_level(target, std::move(*root)));
  while (!descent.empty()) {
    Level& level = descent.back();
    if (level.next == level.entries.size()) {
      descent.pop_back();
      continue;
    }
    if (rules.ask_before_each_entry && rules.should_stop()) return;
    const platform::FolderEntry& entry = level.entries[level.next++];
    std::filesystem::path path = level.folder / entry.name;
    if (!entry.is_folder) {
      rules.on_file(path);
      continue;
    }
    auto sub = enterable(path, descent);
    if (!sub) continue;
    if (rules.should_stop()) return;
    descent.push_back(open_level(std::move(path), std::move(*sub)));
  }
}

std::uint64_t count_files(const std::filesystem::path& target, std::string_view scan_id) {
  std::uint64_t total = 0;
  walk_target(target, {.should_stop = [&] { return scan_should_stop(scan_id); },
                       .ask_before_each_entry = false,
                       .on_file = [&](const std::filesystem::path&) { ++total; }});
  return total;
}

void scan_directory(const std::filesystem::path& target, std::string_view scan_id) {
  walk_target(target, {.should_stop = [&] { return scan_should_stop(scan_id); },
                       .ask_before_each_entry = true,
                       .on_file =
                           [&](const std::filesystem::path& file) {
                             analyze_file_heuristics(file, scan_id);
                           }});
}

}  // namespace hx::scanner
