/*
 * Decides where a saved file goes. resolve_save_path answers a checked target or the reason for
 * refusing, while proposed_save_path only prepares a suggestion and refuses nothing; both place
 * relative paths through the same helper. Checks on the text come before those that ask the file
 * system, and nothing is created here.
 */
#include "shell/save_path.h"

#include <optional>
#include <system_error>

#include "platform/known_folders.h"

namespace hx::shell {
namespace {

namespace fs = std::filesystem;

// As long as a path the system takes.
constexpr std::size_t kMaxPathBytes = 4096;

// `relative` under `folder`, or nothing when its ".." parts climb out of it.
std::optional<fs::path> inside(const fs::path& folder, const fs::path& relative) {
  // Normalizing moves any ".." that cannot be cancelled to the front, so the first part decides:
  // "a/../b.txt" becomes "b.txt" and stays, "a/../../b.txt" becomes "../b.txt" and is refused.
  fs::path normal = relative.lexically_normal();
  if (normal.empty() || *normal.begin() == "..") return std::nullopt;
  return (folder / normal).lexically_normal();
}

}  // namespace

std::expected<SaveTarget, std::string> resolve_save_path(std::string_view chosen) {
  if (chosen.empty()) return std::unexpected("save_dialog needs the chosen path");
  if (chosen.size() > kMaxPathBytes)
    return std::unexpected("the chosen path is longer than " + std::to_string(kMaxPathBytes) +
                           " bytes");
  // System calls end a path at the first NUL, so the text after it would be dropped unnoticed.
  if (chosen.find('\0') != std::string_view::npos)
    return std::unexpected("the chosen path holds a NUL character");
  const std::string text(chosen);
  fs::path path(text);
  if (path.is_absolute()) {
    path = path.lexically_normal();
  } else {
    auto placed = inside(platform::known_folder(platform::KnownFolder::Download), path);
    if (!placed)
      return std::unexpected("a relative path may not leave the download folder: " + text);
    path = *placed;
  }
  // A trailing slash leaves the filename empty, and "docs/." normalizes to "docs/", so both are
  // refused here.
  if (!path.has_filename() || path.filename() == "." || path.filename() == "..")
    return std::unexpected("the chosen path names a folder, not a file: " + path.string());

  std::error_code error;
  if (!fs::is_directory(path.parent_path(), error))
    return std::unexpected("the folder to save in does not exist: " + path.parent_path().string());
  const fs::file_status status = fs::symlink_status(path, error);
  // Tested before the error, because a missing file can set that as well, and a new file is a
  // normal target.
  if (status.type() == fs::file_type::not_found) return SaveTarget{path, false};
  if (error) return std::unexpected("cannot save to " + path.string() + ": " + error.message());
  if (status.type() != fs::file_type::regular && status.type() != fs::file_type::symlink)
    return std::unexpected("cannot save over " + path.string() + ": it is not a regular file");
  return SaveTarget{path, true};
}

// Empty text, text with a NUL, absolute paths and names such as "../x.txt" come back as they were.
std::string proposed_save_path(const std::string& proposed) {
  fs::path path(proposed);
  if (proposed.empty() || proposed.find('\0') != std::string::npos || path.is_absolute())
    return proposed;
  auto placed = inside(platform::known_folder(platform::KnownFolder::Download), path);
  return placed ? placed->string() : proposed;
}

}  // namespace hx::shell
