// A folder integrity digest over a scratch drive C:: FILES files of MIN_KIB to MAX_KIB KiB
// (random sizes and bytes) in nested folders under C:\Windows\System32, hashed by the tamper
// module as its DirectoryHash check does. In the same run `sha256sum` hashes the same files, as
// `find -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum` would (the names sorted here,
// passed in batches with an argument vector), and the SHA-256 of its output is taken. Each side
// runs once to warm the page cache, then once timed.
//
//   halvorix_integrity_bench [FILES] [MIN_KIB] [MAX_KIB]      (default 20000 4 256)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "elapsed.h"
#include "modules/tamper_detection/target_digest.h"
#include "platform/sha256.h"
#include "platform/tool_runner.h"
#include "platform/windows_path.h"
#include "scratch_folder.h"

namespace {

using hx::bench::seconds_since;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFilesPerFolder = 200;
constexpr std::size_t kNamesPerRun = 2000;  // well below the system's argument limit
constexpr auto kToolTimeout = std::chrono::minutes(30);

struct Tree {
  std::vector<std::string> names;  // relative, '/' between names, sorted as bytes
  std::uint64_t bytes = 0;
};

Tree write_tree(const fs::path& root, std::size_t files, std::size_t min_kib, std::size_t max_kib) {
  std::mt19937_64 random(20261217);
  std::uniform_int_distribution<std::size_t> size_kib(min_kib, max_kib);
  Tree tree;
  std::vector<std::uint64_t> words;
  for (std::size_t i = 0; i < files; ++i) {
    const std::size_t folder = i / kFilesPerFolder;
    const std::string name =
        fmt::format("group{:03}/part{:02}/file{:05}.dll", folder / 10, folder % 10, i);
    fs::create_directories((root / name).parent_path());
    words.resize(size_kib(random) * 1024 / sizeof(std::uint64_t));
    for (auto& w : words) w = random();
    std::ofstream(root / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()),
               static_cast<std::streamsize>(words.size() * sizeof(std::uint64_t)));
    tree.bytes += words.size() * sizeof(std::uint64_t);
    tree.names.push_back(name);
  }
  std::ranges::sort(tree.names);
  return tree;
}

std::string module_digest() {
  auto digest = hx::tamper_detection::read_target_digest(
      hx::tamper_detection::IntegrityCheckType::DirectoryHash, "C:\\Windows\\System32");
  if (!digest) throw std::runtime_error("the module could not read the folder");
  return digest->hex;
}

std::string sha256sum_digest(const fs::path& root, const std::vector<std::string>& names) {
  std::string output;
  for (std::size_t first = 0; first < names.size(); first += kNamesPerRun) {
    std::vector<std::string> args{"-C", root.string(), "sha256sum", "--"};
    const auto last = std::min(names.size(), first + kNamesPerRun);
    args.insert(args.end(), names.begin() + static_cast<std::ptrdiff_t>(first),
                names.begin() + static_cast<std::ptrdiff_t>(last));
    auto out = hx::platform::process_tool_runner().run({"env", args, std::nullopt, kToolTimeout});
    if (!out || out->exit_code != 0) throw std::runtime_error("sha256sum failed");
    output += out->stdout_text;
  }
  return hx::platform::sha256_hex(output);
}

struct Timed {
  std::string digest;
  double seconds = 0;
};

template <class F>
Timed warm_then_timed(F&& run) {
  (void)run();
  const auto start = Clock::now();
  std::string digest = run();
  return {std::move(digest), seconds_since(start)};
}

void print(const char* who, const Timed& timed, const Tree& tree) {
  const double mib = static_cast<double>(tree.bytes) / (1024.0 * 1024.0);
  std::printf("%-10s %8.2f s  %9.1f MiB/s  %9.0f files/s  %s\n", who, timed.seconds,
              mib / timed.seconds, static_cast<double>(tree.names.size()) / timed.seconds,
              timed.digest.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::size_t files = argc > 1 ? std::stoull(argv[1]) : 20000;
    const std::size_t min_kib = argc > 2 ? std::stoull(argv[2]) : 4;
    const std::size_t max_kib = argc > 3 ? std::stoull(argv[3]) : 256;
    hx::bench::ScratchFolder scratch;
    const fs::path drive_c = scratch.path() / "drive_c";
    const fs::path system32 = drive_c / "Windows" / "System32";
    const auto start = Clock::now();
    const Tree tree = write_tree(system32, files, min_kib, std::max(min_kib, max_kib));
    std::printf("integrity: %zu files, %.1f MiB written in %.2f s\n", tree.names.size(),
                static_cast<double>(tree.bytes) / (1024.0 * 1024.0), seconds_since(start));
    hx::platform::set_drive_c_folder(drive_c);

    const Timed module = warm_then_timed(module_digest);
    const Timed tool = warm_then_timed([&] { return sha256sum_digest(system32, tree.names); });
    print("module", module, tree);
    print("sha256sum", tool, tree);
    const double ratio = tool.seconds / module.seconds;
    const bool agree = module.digest == tool.digest;
    std::printf("ratio (module speed / sha256sum speed): %.2f (needs >= 0.8); digests %s\n", ratio,
                agree ? "agree" : "DIFFER");
    return agree && ratio >= 0.8 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "integrity bench failed: %s\n", e.what());
    return 1;
  }
}
