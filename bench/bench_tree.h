#pragma once
// A generated folder tree for the file-scan benchmark: ordinary files with rule hits sprinkled in,
// MZ headers behind harmless extensions, the two files either side of the size limit, and a
// link loop.

#include <cstdint>
#include <filesystem>

namespace hx::bench {

struct TreeShape {
  std::uint64_t files = 100'000;
  std::uint64_t files_per_folder = 100;
  std::uint64_t folders_per_folder = 10;
};

struct BuiltTree {
  std::uint64_t files = 0;          // every file a scan counts
  std::uint64_t expected_hits = 0;  // files a rule fires on
};

// Builds the tree under `root` (which must exist and be empty).
BuiltTree build_tree(const std::filesystem::path& root, const TreeShape& shape);

}  // namespace hx::bench
