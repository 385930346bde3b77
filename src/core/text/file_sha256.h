#pragma once
// The SHA-256 of a file's contents, streamed, for records that judge or watch files by hash.

#include <expected>
#include <filesystem>
#include <string>

namespace hx::core {

// 64 lower-case hexadecimal characters, or "Cannot open file '<path>': <reason>" ("No such file
// or directory (os error 2)", "not a regular file") or "Read error: <reason>". Only regular files
// are read, opened without blocking, so a pipe or device named as a file neither blocks nor
// feeds the hasher without end.
[[nodiscard]] std::expected<std::string, std::string> sha256_file(
    const std::filesystem::path& file);

}  // namespace hx::core
