#pragma once
// The four cheap rules a file scan applies to each file: double extensions, attack-tool names,
// executables in temporary folders and executables disguised by their extension. They look at
// the file's name, its path and at most its first two bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/scanner/scan_state.h"

namespace hx::scanner {

// Files larger than this are never opened.
inline constexpr std::uint64_t kLargestExaminedFile = 9'999'999;

// The file's first two bytes as read_file_head gives them, from wherever the caller has it open.
using HeadReader =
    std::function<std::optional<std::string>(std::size_t count, std::uint64_t max_size)>;

// The finding of the first rule that fires, or nothing. A name that is not valid UTF-8 is not
// examined. Without a reader the head is read through the path.
[[nodiscard]] std::optional<Finding> judge_file(const std::filesystem::path& file,
                                                const HeadReader& read_head = {});

// Counts `file` as examined by scan `scan_id` (every 50th becomes the scan's message), then
// records what judge_file finds, at `order` (the file's place in the scan's walk). Does nothing
// once the record holds another scan or this one is stopped. Without a reader the head is read
// through the path.
void analyze_file_heuristics(const std::filesystem::path& file, std::string_view scan_id,
                             std::vector<std::uint32_t> order = {},
                             const HeadReader& read_head = {});

}  // namespace hx::scanner
