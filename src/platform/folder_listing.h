#pragma once
// Listing folders for file walks, with an identity for each opened folder so that a walk can tell
// when a link leads it back into a folder it is already inside.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace hx::platform {

// (device, inode) on Linux; (volume serial, file index) on Windows.
struct FolderId {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  friend bool operator==(const FolderId&, const FolderId&) = default;
};

struct FolderEntry {
  std::string name;        // as the file system gives it, not necessarily valid UTF-8
  bool is_folder = false;  // following links: a link to a folder is a folder
};

class OpenFolder {
 public:
  // Opens a folder for listing, following links; when it is no folder, cannot be opened or belongs
  // to one of the kernel's interface file systems (proc, sysfs, cgroup, ...), the reason.
  [[nodiscard]] static std::expected<OpenFolder, std::string> open(
      const std::filesystem::path& folder);

  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();

  // The identity of the folder that was actually opened.
  FolderId id() const { return id_; }

  // Every entry but "." and "..", in the order the file system gives them. Listing ends early at
  // an entry that cannot be read. Call once.
  std::vector<FolderEntry> entries();

 private:
  OpenFolder(void* stream, FolderId id) : stream_(stream), id_(id) {}

  void* stream_;
  FolderId id_;
};

}  // namespace hx::platform
