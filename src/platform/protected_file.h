#pragma once
// Reading a file that decides something about the program (where a key is sent, say) only when
// nobody but its owner could have written it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace hx::platform {

// The whole content of `file` when it is a regular file (a link to one is followed) owned by the
// user running the program or by the administrator (root), writable by no one else (neither its
// group nor others), and of at most `max_size` bytes. Nothing for any other file or when it cannot
// be read; a pipe or device is never read from.
[[nodiscard]] std::optional<std::string> read_protected_file(const std::filesystem::path& file,
                                                             std::uint64_t max_size);

}  // namespace hx::platform
