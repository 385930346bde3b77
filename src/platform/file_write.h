#pragma once
// File writes that never leave half a file behind: the target holds its old content until the
// new content is complete and on disk.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace hx::platform {

// Which mode a written file gets when it replaces an existing one.
enum class ReplacedFileMode {
  Kept,      // the mode of the file it replaces (a new file gets the given mode)
  Replaced,  // always the given mode
};

// A file written piece by piece beside `target` under a random name (created exclusively,
// owner-only, never through a link), renamed over `target` only by commit(). A writer that is
// destroyed without a successful commit removes its file, so `target` is never touched.
class AtomicFileWriter {
 public:
  // Failures are the system's description.
  [[nodiscard]] static std::expected<AtomicFileWriter, std::string> create(
      const std::filesystem::path& target, unsigned mode = 0644,
      ReplacedFileMode replaced = ReplacedFileMode::Kept);

  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  [[nodiscard]] std::expected<void, std::string> write(std::string_view bytes);
  // Flushes the file to disk, gives it its mode and renames it over the target. On failure the
  // file is removed and the target is unchanged. Call once.
  [[nodiscard]] std::expected<void, std::string> commit();

 private:
  AtomicFileWriter(int fd, std::filesystem::path temporary, std::filesystem::path target,
                   unsigned mode, ReplacedFileMode replaced);
  void discard();

  int fd_ = -1;
  std::filesystem::path temporary_;
  std::filesystem::path target_;
  unsigned mode_ = 0644;
  ReplacedFileMode replaced_ = ReplacedFileMode::Kept;
};

// Writes `bytes` as one AtomicFileWriter: `target` holds either its old content or all of
// `bytes`. On failure `target` is unchanged and the temporary file is gone.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(
    const std::filesystem::path& target, std::string_view bytes, unsigned new_file_mode = 0644,
    ReplacedFileMode replaced = ReplacedFileMode::Kept);

}  // namespace hx::platform
