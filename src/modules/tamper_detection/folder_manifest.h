#pragma once
// A folder's content as sha256sum would list it: every regular file at any depth with its
// digest, by relative path. Links, pipes, sockets and devices are neither read nor listed, and no
// link is followed, so nothing outside the folder is ever read.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_read.h"

namespace hx::tamper_detection {

struct ManifestEntry {
  std::string path;  // relative to the folder, '/' between names
  std::string hex;   // lower-case SHA-256
  friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};
// Sorted by path as bytes.
using FolderManifest = std::vector<ManifestEntry>;

// Walks `folder` itself (a link in its place is refused), hashing files on the folder walk's
// workers. Fails with AccessDenied when a file or folder inside may not be read; a file that
// vanishes or turns into something else on the way is left out.
[[nodiscard]] std::expected<FolderManifest, platform::OpenFailure> read_folder_manifest(
    const std::filesystem::path& folder);

// The manifest as sha256sum prints it, one line per file, and the SHA-256 of that text.
std::string manifest_text(const FolderManifest& manifest);
std::string manifest_digest(const FolderManifest& manifest);

// What changed from `before` to `now`, one line per file in path order: "Modified: ",
// "Missing: " or "Added: ", then `target`, a backslash and the relative path with backslashes.
// At most `limit` lines, then "… and N more".
std::vector<std::string> manifest_changes(const FolderManifest& before, const FolderManifest& now,
                                          std::string_view target, std::size_t limit = 50);

}  // namespace hx::tamper_detection
