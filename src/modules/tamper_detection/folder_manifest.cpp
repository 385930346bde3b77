/*
 * Hashes a folder's files on several workers, merges the results into one list sorted by path, and
 * turns such lists into text, a digest or lines of differences. While walking, each worker writes
 * only to its own slot, and the workers share just the first failure and a flag that stops the
 * walk. The merge comes after the walk has returned. Sorting makes the text and digest independent
 * of which worker met which file, and the comparison of two manifests relies on the same order.
 */
#include "modules/tamper_detection/folder_manifest.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/file_digest.h"
#include "platform/folder_walk.h"
#include "platform/workers.h"

namespace hx::tamper_detection {
namespace {

using platform::OpenFailure;
using platform::OpenFault;
using platform::WalkedEntry;

// Entries that vanished or turned into something else since they were listed are passed over, as
// the listing itself passes them; a refusal fails the whole walk.
bool passed_over(const OpenFailure& failure) {
  return failure.fault == OpenFault::Missing || failure.fault == OpenFault::OtherKind;
}

// What the walk's workers gather: each its own digester and entries, one failure for all. Shared
// with the workers, since one may still be hashing a file when a failure ends the walk.
class ManifestWalk {
 public:
  // Both vectors get their full size here and never grow, so workers can index them at the same
  // time without a lock. It needs entry.worker to be below the worker count.
  ManifestWalk(std::string root, unsigned workers)
      : root_(std::move(root)), digesters_(workers), entries_(workers) {}

  void file(const WalkedEntry& entry) {
    auto opened = entry.open_file();
    if (!opened) return note(std::move(opened.error()));
    auto& digester = digesters_[entry.worker];
    if (!digester) digester.emplace();  // its buffer only for workers that hash
    auto hex = digester->sha256_hex(*opened);
    // Goes straight to fail(): a file that opened but could not be read to its end fails the walk
    // and is not passed over.
    if (!hex) return fail(OpenFailure{OpenFault::Failed, std::move(hex.error())});
    entries_[entry.worker].push_back({relative_path(entry), std::move(*hex)});
  }

  void note(OpenFailure failure) {
    if (!passed_over(failure)) fail(std::move(failure));
  }

  void fail(OpenFailure failure) {
    std::lock_guard lock(mutex_);
    // Later failures are dropped, so the one reported is the first to get the lock.
    if (!failure_) failure_ = std::move(failure);
    // Relaxed order is enough because the flag only makes the walk stop sooner; the failure itself
    // is read under the mutex.
    failed_.store(true, std::memory_order_relaxed);
  }

  bool failed() const { return failed_.load(std::memory_order_relaxed); }

  // To be called once, after the walk has returned, because it moves the entries out. The failure
  // is tested first, so the slots are not touched while a worker may still be adding to one.
  std::expected<FolderManifest, OpenFailure> result() {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    FolderManifest manifest;
    for (auto& gathered : entries_) std::ranges::move(gathered, std::back_inserter(manifest));
    std::ranges::sort(manifest, {}, &ManifestEntry::path);
    return manifest;
  }

 private:
  // The entry's path below the root; the walk builds each path on the root as given.
  std::string relative_path(const WalkedEntry& entry) const {
    // With the root "/srv/a", "/srv/a/b/c.txt" is cut to "/b/c.txt" and then to "b/c.txt". A root
    // given as "/srv/a/" leaves no slash to remove.
    std::string path = entry.path().string().substr(root_.size());
    if (path.starts_with('/')) path.erase(0, 1);
    return path;
  }

  const std::string root_;
  std::vector<std::optional<platform::FileDigester>> digesters_;  // one per worker
  std::vector<FolderManifest> entries_;                           // one per worker
  std::mutex mutex_;
  std::optional<OpenFailure> failure_;  // the first one seen
  std::atomic<bool> failed_{false};
};

// The target "C:\Windows" and the path "a/b.dll" give "C:\Windows\a\b.dll".
std::string windows_form(std::string_view target, const std::string& path) {
  std::string text(target);
  text += '\\';
  for (char c : path) text += c == '/' ? '\\' : c;
  return text;
}

}  // namespace

std::expected<FolderManifest, OpenFailure> read_folder_manifest(
    const std::filesystem::path& folder) {
  const unsigned workers = platform::worker_count();
  // The root is kept in the same spelling that the walk gets, since relative_path cuts it off by
  // length alone.
  auto walk = std::make_shared<ManifestWalk>(folder.string(), workers);
  auto walked = platform::walk_folder_tree(
      folder, {.links = platform::FolderLinks::Skip,
               .workers = workers,
               .visit =
                   [walk](const WalkedEntry& entry) {
                     // Answers Continue even after a failure; ending the walk is left to
                     // should_stop.
                     if (entry.type == platform::EntryType::File) walk->file(entry);
                     return platform::WalkStep::Continue;
                   },
               .listing_failed =
                   [walk](const std::filesystem::path&, int, const std::string& reason) {
                     // A listing that breaks off always fails the walk, whereas a folder that
                     // could not be opened goes through note() and may be passed over.
                     walk->fail(OpenFailure{OpenFault::Failed, reason});
                   },
               .folder_unopened = [walk](const std::filesystem::path&, int,
                                         const OpenFailure& failure) { walk->note(failure); },
               .should_stop = [walk] { return walk->failed(); },
               .ask_before_each_entry = true,
               .root_link = platform::FolderLinks::Skip});
  if (!walked) return std::unexpected(std::move(walked.error()));
  return walk->result();
}

std::string manifest_text(const FolderManifest& manifest) {
  std::string text;
  for (const auto& entry : manifest) text += platform::sha256sum_line(entry.hex, entry.path);
  return text;
}

std::string manifest_digest(const FolderManifest& manifest) {
  // The paths are part of the hashed text, so renaming a file changes the digest even if its
  // content stays the same.
  return platform::sha256_hex(manifest_text(manifest));
}

std::vector<std::string> manifest_changes(const FolderManifest& before, const FolderManifest& now,
                                          std::string_view target, std::size_t limit) {
  std::vector<std::string> lines;
  std::size_t more = 0;
  // Lines beyond the limit are only counted: 53 changes at a limit of 50 give 50 lines and "… and
  // 3 more". A limit of 0 leaves just that last line.
  auto note = [&](std::string_view kind, const std::string& path) {
    if (lines.size() < limit)
      lines.push_back(std::string(kind) + windows_form(target, path));
    else
      ++more;
  };
  auto old_entry = before.begin();
  auto new_entry = now.begin();
  // Merges two lists that must both be sorted by path. For a, b, c before and b, d now, a is
  // Missing, b is compared by digest, c is Missing and d is Added.
  while (old_entry != before.end() || new_entry != now.end()) {
    // The end tests come before the path comparisons, so neither iterator is dereferenced at its
    // end.
    if (new_entry == now.end() ||
        (old_entry != before.end() && old_entry->path < new_entry->path)) {
      note("Missing: ", (old_entry++)->path);
    } else if (old_entry == before.end() || new_entry->path < old_entry->path) {
      note("Added: ", (new_entry++)->path);
    } else {
      if (old_entry->hex != new_entry->hex) note("Modified: ", new_entry->path);
      ++old_entry;
      ++new_entry;
    }
  }
  if (more > 0) lines.push_back("… and " + std::to_string(more) + " more");
  return lines;
}

}  // namespace hx::tamper_detection
