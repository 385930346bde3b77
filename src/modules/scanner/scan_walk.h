#pragma once
// Walking a scan target: the counting pass, the scanning pass and the folders both leave out.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace hx::scanner {

// True when the folder's last component, in lower case, is one of the skipped names (".git",
// "node_modules", "appdata", "program files", ...). Targets themselves are never tested.
bool is_excluded_path(const std::filesystem::path& folder);

struct WalkRules {
  std::function<bool()> should_stop;   // asked on entering each folder
  bool ask_before_each_entry = false;  // ask should_stop before every entry as well
  // Every entry that is no folder. The walk runs on several threads, but the calls to on_file
  // and should_stop come one at a time, and none after should_stop answered true.
  std::function<void(const std::filesystem::path&)> on_file;
};

// Walks `target` as a folder, following links to folders, in the order the file system lists
// entries. Below the target it skips excluded folders and never enters a folder that is already
// on the current descent (so a link loop ends). A folder of the kernel's interface file systems
// (proc, sysfs, cgroup, ...) is never entered, the target included; memory file systems such as
// /dev/shm are walked like any other. Ends as soon as should_stop answers true. A target that is
// no folder yields nothing.
void walk_target(const std::filesystem::path& target, const WalkRules& rules);

// The counting pass over one target: how many files the scanning pass will meet.
std::uint64_t count_files(const std::filesystem::path& target, std::string_view scan_id);

// The scanning pass over one target, the `target_index`th of the scan: each file is examined by
// the heuristics, several at once; the threats carry their place in the walk.
void scan_directory(const std::filesystem::path& target, std::string_view scan_id,
                    std::uint32_t target_index = 0);

}  // namespace hx::scanner
