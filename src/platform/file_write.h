#pragma once
// Whole-file writes that never leave half a file behind.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace hx::platform {

// Writes `bytes` to a new file with a random name beside `target` (created exclusively, never
// through a link), flushes it to disk and renames it over `target`. The file keeps the mode of
// the file it replaces, else gets `new_file_mode`. On failure `target` is unchanged and the
// temporary file is gone; the text is the system's description.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes,
                                                       unsigned new_file_mode = 0644);

}  // namespace hx::platform
