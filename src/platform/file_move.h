#pragma once
// Moving a file into a folder of the program's own without ever replacing what already stands
// there, without following a link on the way, and only while it is still the file that was
// meant.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace hx::platform {

// (device, inode) on Linux; (volume serial, file index) on Windows.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The regular file `path` names, its last component not followed; nothing for a link, anything
// that is not a regular file, or a name that is not there.
[[nodiscard]] std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& path);

enum class MoveOutcome {
  Moved,             // gone from `source`, present in the folder as `name`
  DestinationTaken,  // something already has that name; nothing changed
  CopiedSourceKept,  // copied, but the source could not be deleted: both now exist
  NotTheSameFile,    // `source` no longer names that file (or reaches it through a link)
  Failed,            // nothing changed
};

// Moves the regular file `expected` from `source` into `folder` as `name`. Neither path is
// followed through a link in any component. The file then belongs to the owner alone and cannot
// be run (mode 0600: no execute, setuid or setgid bit). When the rename fails (another volume),
// the file is copied and the source deleted, if it is still the same file; `copied`, when given,
// then says so.
[[nodiscard]] MoveOutcome move_file_into(const std::filesystem::path& source,
                                         const FileIdentity& expected,
                                         const std::filesystem::path& folder,
                                         const std::string& name, bool* copied = nullptr);

}  // namespace hx::platform
