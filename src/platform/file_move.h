#pragma once
// Moving a file to a new name without ever replacing what already stands there.

#include <filesystem>

namespace hx::platform {

enum class MoveOutcome {
  Moved,             // gone from `source`, present at `destination`
  DestinationTaken,  // something already has that name; nothing changed
  CopiedSourceKept,  // copied, but the source could not be deleted: both now exist
  Failed,            // nothing changed
};

// Renames `source` to `destination`; when the rename fails (another volume, say), copies a regular
// file and deletes the source. A link at `source` is never followed: a rename moves the link
// itself, and a link is never copied.
MoveOutcome move_file_no_replace(const std::filesystem::path& source,
                                 const std::filesystem::path& destination);

}  // namespace hx::platform
