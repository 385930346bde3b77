#pragma once
// Reading a file's contents up to a limit, without ever waiting on something that is not a file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hx::platform {

// At most the first `limit` bytes of `path` when it names a regular file (links followed) that
// can be opened and read; none otherwise, also for a path holding a NUL character, which the
// system would cut short and so reach another file. Only a regular file is opened, without
// blocking, and looked at again through the opened descriptor, so a FIFO, device or socket is
// never read even when swapped in between.
[[nodiscard]] std::optional<std::string> read_file_prefix(std::string_view path, std::size_t limit);

// The same into `bytes`, whose memory is kept for the next file of a long run: false, with
// `bytes` empty, where `read_file_prefix` answers none.
[[nodiscard]] bool read_file_prefix_into(std::string_view path, std::size_t limit,
                                         std::string& bytes);

}  // namespace hx::platform
