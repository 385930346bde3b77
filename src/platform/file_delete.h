#pragma once
// Deleting a file that a record names, only when it still is the kind of file the record meant:
// the name itself a regular file (not a link to one elsewhere) that begins with the given bytes.

#include <filesystem>
#include <string>
#include <string_view>

namespace hx::platform {

enum class DeleteOutcome {
  Deleted,
  Missing,      // nothing that can be looked at has that name; nothing changed
  NotRegular,   // a link, folder, pipe or device; nothing changed
  HeadDiffers,  // a regular file that does not begin with the bytes; nothing changed
  Failed,       // nothing changed; `reason` says why
};

struct DeleteResult {
  DeleteOutcome outcome = DeleteOutcome::Failed;
  std::string reason;  // the system's description, for Failed
};

// Deletes `file` when its last component, not followed, is a regular file whose content begins
// with `head`, and it is still that file when the name goes.
[[nodiscard]] DeleteResult delete_file_with_head(const std::filesystem::path& file,
                                                 std::string_view head);

}  // namespace hx::platform
