#pragma once
// Counts, through inotify, how often a file is opened and how often a new file is renamed onto its
// name: each read of a file opens it once, and a file written atomically lands by such a rename.

#include <cstddef>
#include <filesystem>
#include <string>

namespace hx::test {

class FileAccessWatch {
 public:
  struct Counts {
    std::size_t opens = 0;
    std::size_t replacements = 0;
    bool complete = true;  // false when the kernel dropped events, so the counts are too low
  };

  // Watches the folder that holds `file`, which need not exist yet.
  explicit FileAccessWatch(const std::filesystem::path& file);
  ~FileAccessWatch();
  FileAccessWatch(const FileAccessWatch&) = delete;
  FileAccessWatch& operator=(const FileAccessWatch&) = delete;

  // What happened to the file since the watch began or since the last call.
  Counts take();

 private:
  int fd_ = -1;
  std::string name_;
};

}  // namespace hx::test
