#pragma once
// Listing a folder with each entry's own metadata, as a folder walk that must not follow links
// and must not open files needs it: one listing per folder and one look at each entry, never at
// what a link points to.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_read.h"
#include "platform/folder_listing.h"

namespace hx::platform {

enum class EntryType {
  Folder,  // a real folder, not a link to one
  File,    // a regular file
  Link,    // a symbolic link (or, on Windows, a junction), whatever it points to
  Other,   // a pipe, socket or device
};

struct EntryInfo {
  std::string name;  // as the file system gives it, not necessarily valid UTF-8
  EntryType type = EntryType::Other;
  std::uint64_t size = 0;
  std::int64_t modified_seconds =
      0;        // last write, whole seconds since 1970-01-01 UTC (rounded down)
  FolderId id;  // the entry's (device, node)
};

class EntryReader {
 public:
  // Opens `folder` for listing, following links; on failure the system's error text.
  [[nodiscard]] static std::expected<EntryReader, std::string> open(
      const std::filesystem::path& folder);

  // Opens `folder` for listing only when the entry at that path is itself a folder (a link there
  // is refused), with the kind of failure.
  [[nodiscard]] static std::expected<EntryReader, OpenFailure> open_itself(
      const std::filesystem::path& folder);

  EntryReader(EntryReader&& other) noexcept;
  EntryReader& operator=(EntryReader&& other) noexcept;
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;
  ~EntryReader();

  // Opens the sub-folder `name` of this folder for listing, refusing a link in its place (also
  // one that appeared since it was listed); on failure the system's error text.
  [[nodiscard]] std::expected<EntryReader, std::string> open_child(const std::string& name) const;
  // The same, with the kind of failure.
  [[nodiscard]] std::expected<EntryReader, OpenFailure> open_child_itself(
      const std::string& name) const;

  // Opens the entry `name` of this folder for reading when it is itself a regular file (a link
  // is refused, a pipe or device never opened).
  [[nodiscard]] std::expected<RegularFileReader, OpenFailure> open_file(
      const std::string& name) const;

  // The next entry but "." and "..", in the order the file system gives them; nothing at the
  // end; the system's error text when the next entry cannot be read. An entry that vanished
  // since it was listed is passed over.
  [[nodiscard]] std::expected<std::optional<EntryInfo>, std::string> next();

 private:
  explicit EntryReader(void* stream) : stream_(stream) {}

  void* stream_;
};

}  // namespace hx::platform
