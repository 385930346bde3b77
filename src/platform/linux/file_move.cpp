/*
 * Moves a regular file into a folder under a new name without replacing anything there, provided
 * it is still the file identified earlier. Both folders are opened first and later steps work on
 * names relative to them. A rename is tried first, and if it fails for a reason other than a taken
 * name, the content is copied and the source deleted.
 */
#include "platform/file_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/descriptor.h"

namespace hx::platform {
namespace {

constexpr mode_t kMovedFileMode = S_IRUSR | S_IWUSR;

using linux_files::Descriptor;

// The folder `folder` names, reached one component at a time without following a link: a link
// anywhere on the way, swapped in after the file was found, leads nowhere.
Descriptor open_folder_no_links(const std::filesystem::path& folder) {
  // O_PATH is enough for a starting point of openat and needs no read permission on the folder. An
  // empty path, the parent of a bare file name, stays at ".".
  Descriptor current(::open(folder.is_absolute() ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (const auto& component : folder.relative_path()) {
    if (!current.valid()) break;
    const std::string& name = component.native();
    // "/a/./b/" opens "/", "a" and "b"; the "." and the empty part after the last slash are passed
    // over.
    if (name.empty() || name == ".") continue;
    // openat runs while the parent is still open; the assignment then swaps, and the temporary
    // closes the parent.
    current = Descriptor(
        ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Whether `name` in `folder` is still the regular file `expected`, not followed if it is a link.
bool names_the_file(int folder, const char* name, const FileIdentity& expected) {
  struct stat st {};
  return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         identity_of(st) == expected;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // write may take less than it was given, so the loop goes on with the rest.
    ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

[[nodiscard]] bool copy_content(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!write_all(to, buffer, static_cast<std::size_t>(got))) return false;
  }
}

// Another volume: the copy is on disk, whole and owner-only, before the original goes, and only
// the original that was opened is deleted.
MoveOutcome copy_then_delete(int source_folder, const char* source, int file,
                             const FileIdentity& expected, int folder, const char* name) {
  // O_EXCL makes sure the file written, and removed again on failure, is one created here and not
  // one that already had the name.
  Descriptor to(
      ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMovedFileMode));
  if (!to.valid()) return errno == EEXIST ? MoveOutcome::DestinationTaken : MoveOutcome::Failed;
  // fchmod sets the exact mode, since the umask may have taken bits from the one given to openat.
  // fsync comes before the source is deleted, so that a crash cannot cost both copies.
  bool written = ::lseek(file, 0, SEEK_SET) == 0 && copy_content(file, to.get()) &&
                 ::fchmod(to.get(), kMovedFileMode) == 0 && ::fsync(to.get()) == 0;
  // close stands first so that it runs even after a failed write, and its own error counts as a
  // failed copy. The source name is checked last, as copying may have taken long.
  if (!to.close() || !written || !names_the_file(source_folder, source, expected)) {
    ::unlinkat(folder, name, 0);
    return MoveOutcome::Failed;
  }
  // If the source cannot be deleted, the finished copy stays and both files exist.
  return ::unlinkat(source_folder, source, 0) == 0 ? MoveOutcome::Moved
                                                   : MoveOutcome::CopiedSourceKept;
}

}  // namespace

std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return identity_of(st);
}

MoveOutcome move_file_into(const std::filesystem::path& source, const FileIdentity& expected,
                           const std::filesystem::path& folder, const std::string& name,
                           bool* copied) {
  if (copied) *copied = false;
  const std::string source_name = source.filename().native();
  // A slash in the name would lead out of the folder opened for it.
  if (source_name.empty() || name.empty() || name.find('/') != std::string::npos)
    return MoveOutcome::Failed;
  Descriptor from_folder = open_folder_no_links(source.parent_path());
  Descriptor to_folder = open_folder_no_links(folder);
  if (!from_folder.valid()) return MoveOutcome::NotTheSameFile;
  if (!to_folder.valid()) return MoveOutcome::Failed;
  // Held open from here on: whatever the names do, the file changed is the one checked.
  Descriptor file(::openat(from_folder.get(), source_name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      identity_of(opened) != expected)
    return MoveOutcome::NotTheSameFile;
  // The open file matched, but renameat2 goes by name, so the name is compared once more just
  // before it.
  if (!names_the_file(from_folder.get(), source_name.c_str(), expected))
    return MoveOutcome::NotTheSameFile;
  if (::renameat2(from_folder.get(), source_name.c_str(), to_folder.get(), name.c_str(),
                  RENAME_NOREPLACE) == 0) {
    ::fchmod(file.get(), kMovedFileMode);
    return MoveOutcome::Moved;
  }
  // Other errors go on to the copy: EXDEV for another volume, but also EINVAL from a file system
  // that does not support RENAME_NOREPLACE.
  if (errno == EEXIST) return MoveOutcome::DestinationTaken;
  if (copied) *copied = true;
  return copy_then_delete(from_folder.get(), source_name.c_str(), file.get(), expected,
                          to_folder.get(), name.c_str());
}

}  // namespace hx::platform
