/*
 * Generates a folder tree whose file count and number of rule hits are known in advance, so that a
 * benchmark can check a scan's results against them. build_tree goes through the file numbers in
 * ascending order, gets each one's folder from folder_for and lets write_numbered pick name and
 * content from the number modulo 100. An edge folder with two large files and a link back to the
 * root follows, added to the totals by hand. A failed write throws and leaves the partly built
 * tree in place.
 */
#include "bench_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace hx::bench {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& file, const std::string& content, std::uint64_t size = 0) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + file.string());
  bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  // Extending by truncation sets the length without writing the bytes, so the edge files of about
  // 10 MB cost almost nothing to make.
  if (size > content.size()) ok = ok && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + file.string());
}

// One file in a hundred trips a rule; the rest are what a scan mostly meets.
bool write_numbered(const fs::path& folder, std::uint64_t n) {
  switch (n % 100) {
    case 11:
      write_file(folder / fmt::format("invoice-{}.pdf.exe", n), "x");
      return true;
    case 37:
      write_file(folder / fmt::format("mimikatz-{}.log", n), "x");
      return true;
    case 59:
      write_file(folder / fmt::format("photo-{}.jpg", n), "MZ\x90");
      return true;
    case 73:
      write_file(folder / fmt::format("renamed-{}", n), "MZ\x90");  // no extension: no finding
      return false;
    default:
      write_file(folder / fmt::format("document-{}.txt", n), "plain text");
      return false;
  }
}

// The folder that file number n goes into: a two-level fan-out.
fs::path folder_for(const fs::path& root, std::uint64_t n, const TreeShape& shape) {
  // With the default shape, file 12345 has leaf 123 and goes to d12/s3.
  std::uint64_t leaf = n / shape.files_per_folder;
  return root / fmt::format("d{}", leaf / shape.folders_per_folder) /
         fmt::format("s{}", leaf % shape.folders_per_folder);
}

}  // namespace

BuiltTree build_tree(const fs::path& root, const TreeShape& shape) {
  BuiltTree built;
  for (std::uint64_t n = 0; n < shape.files; ++n) {
    fs::path folder = folder_for(root, n, shape);
    // The first file of a folder creates it and the later ones rely on that, so the numbers must
    // ascend from 0.
    if (n % shape.files_per_folder == 0) fs::create_directories(folder);
    built.expected_hits += write_numbered(folder, n) ? 1 : 0;
  }
  fs::create_directories(root / "edge");
  write_file(root / "edge" / "largest-examined.bin", "MZ", 9'999'999);
  write_file(root / "edge" / "too-large.bin", "MZ", 10'000'000);
  fs::create_directory_symlink("..", root / "edge" / "loop");
  // The link isn't counted. With 100,000 files this gives 100,002 files, and 3,000 numbered hits
  // plus one from the edge folder.
  built.files = shape.files + 2;
  built.expected_hits += 1;
  return built;
}

}  // namespace hx::bench
