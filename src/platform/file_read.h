#pragma once
// Reading a whole file that the user named, up to a size limit. Only a regular file is read, so a
// pipe or a device named in its place cannot hold the caller.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace hx::platform {

enum class FileReadFault {
  System,      // the system refused: missing, no access, a folder; `message` says which
  NotRegular,  // a pipe, socket or device
  TooLarge,    // more than the limit's bytes
};

struct FileReadError {
  FileReadFault fault;
  std::string message;  // for System: the system's text, "No such file or directory (os error 2)"
};

// The file's bytes (a link is followed) when it holds at most `max_size` bytes.
std::expected<std::string, FileReadError> read_whole_file(const std::filesystem::path& file,
                                                          std::uint64_t max_size);

}  // namespace hx::platform
