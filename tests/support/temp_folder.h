#pragma once
// Real folders and files for tests that work on the file system.

#include <cstdint>
#include <filesystem>
#include <string>

namespace hx::test {

// A fresh folder, under the temporary folder unless another is given, removed with everything in
// it afterwards.
class TempFolder {
 public:
  explicit TempFolder(const std::filesystem::path& base = std::filesystem::temp_directory_path());
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Makes the current folder `folder` for a scope, so that paths can be given relative to it and the
// test's own temporary location does not show in them.
class ScopedCurrentPath {
 public:
  explicit ScopedCurrentPath(const std::filesystem::path& folder);
  ~ScopedCurrentPath();
  ScopedCurrentPath(const ScopedCurrentPath&) = delete;
  ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

 private:
  std::filesystem::path previous_;
};

// Writes `content`, making the missing parent folders.
void write_file(const std::filesystem::path& file, const std::string& content);

// A file of `size` bytes that begins with `head`; the rest is a hole that costs no disk.
void write_sparse_file(const std::filesystem::path& file, const std::string& head,
                       std::uint64_t size);

// Marks a file immutable for a scope, so that not even root can rename or delete it. Check
// active(): file systems without the flag refuse it.
class ScopedImmutable {
 public:
  explicit ScopedImmutable(const std::filesystem::path& file);
  ~ScopedImmutable();
  ScopedImmutable(const ScopedImmutable&) = delete;
  ScopedImmutable& operator=(const ScopedImmutable&) = delete;
  bool active() const { return active_; }

 private:
  std::filesystem::path file_;
  bool active_ = false;
};

// The whole content of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& file);

// The permission bits (07777) of the entry itself, a link not followed; a missing entry fails the
// test.
unsigned mode_of(const std::filesystem::path& path);

}  // namespace hx::test
