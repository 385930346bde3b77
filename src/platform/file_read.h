#pragma once
// Reading files named from outside: only regular files (after following links) are opened, so a
// pipe or a device given as a file never blocks the reader or feeds it without end.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace hx::platform {

class EntryReader;
struct WalkedEntry;

// Why an entry could not be opened as what the caller asked for.
enum class OpenFault {
  Missing,       // nothing at the path (or a folder on the way is none)
  AccessDenied,  // the system did not allow it
  OtherKind,     // something of another kind lies there: a link, folder, pipe, socket or device
  Failed,        // any other reason
};

struct OpenFailure {
  OpenFault fault = OpenFault::Failed;
  std::string reason;  // the system's description
  int error = 0;       // the system's error number; 0 when the entry's kind refused it
};

class RegularFileReader {
 public:
  // Opens `file` for reading when it is a regular file, following links. Failures are the
  // system's description, "Is a directory" for a folder and "Not a regular file" for a pipe,
  // socket or device.
  [[nodiscard]] static std::expected<RegularFileReader, std::string> open(
      const std::filesystem::path& file);

  // As open(), refused with the system's description and number ("No such file or directory (os
  // error 2)") or, for anything but a regular file, "not a regular file".
  [[nodiscard]] static std::expected<RegularFileReader, std::string> open_numbered(
      const std::filesystem::path& file);

  // The same, with the kind of failure.
  [[nodiscard]] static std::expected<RegularFileReader, OpenFailure> open_following(
      const std::filesystem::path& file);

  // Opens `file` only when the entry at that path is itself a regular file: a link there is
  // refused, never followed, and a folder, pipe, socket or device is never opened.
  [[nodiscard]] static std::expected<RegularFileReader, OpenFailure> open_itself(
      const std::filesystem::path& file);

  RegularFileReader(RegularFileReader&& other) noexcept;
  RegularFileReader& operator=(RegularFileReader&& other) noexcept;
  RegularFileReader(const RegularFileReader&) = delete;
  RegularFileReader& operator=(const RegularFileReader&) = delete;
  ~RegularFileReader();

  // Fills `out` unless the file ends first: the number of bytes read, fewer than out.size() only
  // at the end of the file.
  [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out);

  // The file's size when it was opened (it may change while it is read).
  std::uint64_t size_when_opened() const { return size_; }

 private:
  friend class EntryReader;
  friend struct WalkedEntry;
  RegularFileReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  // `name` relative to the open folder `at` (or the working folder), links followed or refused.
  static std::expected<RegularFileReader, OpenFailure> open_at(int at, const char* name,
                                                               bool follow_links);

  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The whole content of a regular file, refused with "File too large" beyond `max_size` bytes.
[[nodiscard]] std::expected<std::string, std::string> read_regular_file(
    const std::filesystem::path& file, std::uint64_t max_size);

// Whether `path` names something whose metadata can be read, following links (a link that leads
// nowhere names nothing). A path holding a NUL character names nothing.
bool path_exists(const std::filesystem::path& path);

}  // namespace hx::platform
