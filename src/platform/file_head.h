#pragma once
// Reading the first bytes of a file without reading the rest of it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace hx::platform {

// The first `count` bytes of `file` when it is a regular file (following links) of 1 to
// `max_size` bytes that can be opened and holds at least `count` bytes; nothing otherwise. A file
// of another kind or size is never opened, so pipes and devices cannot block the caller.
[[nodiscard]] std::optional<std::string> read_file_head(const std::filesystem::path& file,
                                                        std::size_t count, std::uint64_t max_size);

}  // namespace hx::platform
