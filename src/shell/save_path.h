#pragma once
// Where a file that a page saves goes. The path comes from outside (a browser prompt, a page's
// proposed name, a native dialog), so it is checked for what it may reach before anything is
// written: a bare name or another relative path lands in the user's download folder and may not
// climb out of it, the folder must exist, and what is replaced is a regular file or a link (the
// link itself, never what it points to), never a folder, a device, a pipe or a socket.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace hx::shell {

struct SaveTarget {
  std::filesystem::path path;  // absolute, without "." or ".." parts
  bool exists = false;         // a regular file or a link is there and would be replaced
};

// The target of `chosen`, or why it may not be written, naming the path.
[[nodiscard]] std::expected<SaveTarget, std::string> resolve_save_path(std::string_view chosen);

// `proposed` (a page's default name) made a full path in the download folder when it is a
// relative path that stays there; any other text unchanged, for the dialog to show.
[[nodiscard]] std::string proposed_save_path(const std::string& proposed);

}  // namespace hx::shell
