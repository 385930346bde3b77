/*
 * Lists a folder one entry per call, without the dot entries, from a directory stream that the
 * reader owns, passes on when moved and closes at the end. Subfolders and files are opened by name
 * relative to the stream's own descriptor, so a walk stays with the folder it opened even if that
 * folder is renamed meanwhile.
 */
#include "platform/entry_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/error_text.h"
#include "platform/linux/walkable_folder.h"

namespace hx::platform {
namespace {

EntryType type_of(mode_t mode) {
  if (S_ISDIR(mode)) return EntryType::Folder;
  if (S_ISREG(mode)) return EntryType::File;
  if (S_ISLNK(mode)) return EntryType::Link;
  return EntryType::Other;
}

bool is_dot_entry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

std::expected<EntryReader, std::string> EntryReader::open(const std::filesystem::path& folder) {
  auto stream =
      linux_files::open_walkable_folder(AT_FDCWD, folder.c_str(), linux_files::LinkRule::Follow);
  if (!stream) return std::unexpected(std::move(stream.error().reason));
  return EntryReader(*stream);
}

std::expected<EntryReader, OpenFailure> EntryReader::open_itself(
    const std::filesystem::path& folder) {
  auto stream =
      linux_files::open_walkable_folder(AT_FDCWD, folder.c_str(), linux_files::LinkRule::Refuse);
  if (!stream) return std::unexpected(std::move(stream.error()));
  return EntryReader(*stream);
}

EntryReader::EntryReader(EntryReader&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)) {}

EntryReader& EntryReader::operator=(EntryReader&& other) noexcept {
  if (this != &other) {
    // Without the self check, a move onto itself would close the very stream it goes on to keep.
    if (stream_ != nullptr) ::closedir(static_cast<DIR*>(stream_));
    stream_ = std::exchange(other.stream_, nullptr);
  }
  return *this;
}

EntryReader::~EntryReader() {
  if (stream_ != nullptr) ::closedir(static_cast<DIR*>(stream_));
}

std::expected<EntryReader, std::string> EntryReader::open_child(const std::string& name) const {
  auto child = open_child_itself(name);
  if (!child) return std::unexpected(std::move(child.error().reason));
  return std::move(*child);
}

std::expected<EntryReader, OpenFailure> EntryReader::open_child_itself(
    const std::string& name) const {
  // This descriptor still belongs to the stream and must not be closed here. A moved-from reader
  // holds no stream, so it must not be asked for children.
  const int parent = ::dirfd(static_cast<DIR*>(stream_));
  auto stream =
      linux_files::open_walkable_folder(parent, name.c_str(), linux_files::LinkRule::Refuse);
  if (!stream) return std::unexpected(std::move(stream.error()));
  return EntryReader(*stream);
}

std::expected<RegularFileReader, OpenFailure> EntryReader::open_file(
    const std::string& name) const {
  return RegularFileReader::open_at(::dirfd(static_cast<DIR*>(stream_)), name.c_str(), false);
}

std::expected<std::optional<EntryInfo>, std::string> EntryReader::next() {
  DIR* stream = static_cast<DIR*>(stream_);
  for (;;) {
    // readdir returns null both at the end and on failure, and errno alone tells them apart. It is
    // cleared each round because the ENOENT of a skipped entry would otherwise turn the end into
    // an error.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(system_reason(errno));
      return std::optional<EntryInfo>();
    }
    if (is_dot_entry(entry->d_name)) continue;
    struct stat info {};
    // Links are described themselves, so a link to a folder is reported as Link, not Folder.
    if (::fstatat(::dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry deleted since readdir named it is left out, and the listing goes on.
      if (errno == ENOENT) continue;
      return std::unexpected(system_reason(errno));
    }
    return std::optional<EntryInfo>(EntryInfo{
        .name = entry->d_name,
        .type = type_of(info.st_mode),
        .size = static_cast<std::uint64_t>(info.st_size),
        .modified_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec),
        .id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)}});
  }
}

}  // namespace hx::platform
