#pragma once
// Large files of bytes that no disk, cipher or hasher can take a short cut through, for the
// benchmarks that stream a file.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace hx::bench {

inline constexpr std::uint64_t kBenchMiB = 1 << 20;

// `mib` MiB of xorshift output, written a MiB at a time.
inline void generate_file(const std::filesystem::path& file, std::uint64_t mib) {
  std::ofstream out(file, std::ios::binary);
  std::vector<std::uint64_t> block(kBenchMiB / sizeof(std::uint64_t));
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  for (std::uint64_t i = 0; i < mib; ++i) {
    for (auto& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    out.write(reinterpret_cast<const char*>(block.data()), kBenchMiB);
  }
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace hx::bench
