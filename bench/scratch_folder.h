#pragma once
// A fresh folder for a benchmark's generated files, removed with everything in it when the run
// ends: by default on the memory file system /dev/shm when there is one, so that the disk and its
// cache do not decide the figures, else under the temporary folder.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace hx::bench {

// A memory-backed folder when the system has one, so that the disk cache decides no figure.
inline std::filesystem::path tmpfs_or_temp() {
  std::error_code ignored;
  if (std::filesystem::is_directory("/dev/shm", ignored)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::filesystem::path& parent = tmpfs_or_temp()) {
    std::string pattern = (parent / "halvorix-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace hx::bench
