#include "modules/tamper_detection/folder_manifest.h"

#include <algorithm>
#include <utility>

#include "core/files/file_digest.h"
#include "platform/entry_listing.h"

namespace hx::tamper_detection {
namespace {

using platform::EntryReader;
using platform::EntryType;
using platform::OpenFailure;
using platform::OpenFault;

// Entries that vanished or turned into something else since they were listed are passed over, as
// the listing itself passes them; a refusal fails the whole walk.
bool passed_over(const OpenFailure& failure) {
  return failure.fault == OpenFault::Missing || failure.fault == OpenFault::OtherKind;
}

class ManifestWalk {
 public:
  explicit ManifestWalk(core::FileDigester& digester) : digester_(digester) {}

  std::expected<FolderManifest, OpenFailure> run(EntryReader root) {
    if (auto walked = folder(root, ""); !walked) return std::unexpected(std::move(walked.error()));
    std::ranges::sort(manifest_, {}, &ManifestEntry::path);
    return std::move(manifest_);
  }

 private:
  std::expected<void, OpenFailure> folder(EntryReader& reader, const std::string& prefix) {
    for (;;) {
      auto next = reader.next();
      if (!next) return std::unexpected(OpenFailure{OpenFault::Failed, std::move(next.error())});
      if (!*next) return {};
      const auto& info = **next;
      std::expected<void, OpenFailure> done;
      if (info.type == EntryType::File) done = file(reader, info.name, prefix + info.name);
      if (info.type == EntryType::Folder) done = sub_folder(reader, info, prefix);
      if (!done) return done;
    }
  }

  std::expected<void, OpenFailure> file(const EntryReader& parent, const std::string& name,
                                        std::string path) {
    auto opened = parent.open_file(name);
    if (!opened) return skip_or_fail(std::move(opened.error()));
    auto hex = digester_.sha256_hex(*opened);
    if (!hex) return std::unexpected(OpenFailure{OpenFault::Failed, std::move(hex.error())});
    manifest_.push_back({std::move(path), std::move(*hex)});
    return {};
  }

  std::expected<void, OpenFailure> sub_folder(const EntryReader& parent,
                                              const platform::EntryInfo& info,
                                              const std::string& prefix) {
    // A folder mounted inside itself would otherwise be walked without end.
    if (std::ranges::find(ancestors_, info.id) != ancestors_.end()) return {};
    auto child = parent.open_child_itself(info.name);
    if (!child) return skip_or_fail(std::move(child.error()));
    ancestors_.push_back(info.id);
    auto walked = folder(*child, prefix + info.name + "/");
    ancestors_.pop_back();
    return walked;
  }

  static std::expected<void, OpenFailure> skip_or_fail(OpenFailure failure) {
    if (passed_over(failure)) return {};
    return std::unexpected(std::move(failure));
  }

  core::FileDigester& digester_;
  FolderManifest manifest_;
  std::vector<platform::FolderId> ancestors_;
};

std::string windows_form(std::string_view target, const std::string& path) {
  std::string text(target);
  text += '\\';
  for (char c : path) text += c == '/' ? '\\' : c;
  return text;
}

}  // namespace

std::expected<FolderManifest, OpenFailure> read_folder_manifest(const std::filesystem::path& folder,
                                                                core::FileDigester& digester) {
  auto root = EntryReader::open_itself(folder);
  if (!root) return std::unexpected(std::move(root.error()));
  return ManifestWalk(digester).run(std::move(*root));
}

std::string manifest_text(const FolderManifest& manifest) {
  std::string text;
  for (const auto& entry : manifest) text += core::sha256sum_line(entry.hex, entry.path);
  return text;
}

std::string manifest_digest(const FolderManifest& manifest) {
  return core::sha256_hex(manifest_text(manifest));
}

std::vector<std::string> manifest_changes(const FolderManifest& before, const FolderManifest& now,
                                          std::string_view target, std::size_t limit) {
  std::vector<std::string> lines;
  std::size_t more = 0;
  auto note = [&](std::string_view kind, const std::string& path) {
    if (lines.size() < limit)
      lines.push_back(std::string(kind) + windows_form(target, path));
    else
      ++more;
  };
  auto old_entry = before.begin();
  auto new_entry = now.begin();
  while (old_entry != before.end() || new_entry != now.end()) {
    if (new_entry == now.end() ||
        (old_entry != before.end() && old_entry->path < new_entry->path)) {
      note("Missing: ", (old_entry++)->path);
    } else if (old_entry == before.end() || new_entry->path < old_entry->path) {
      note("Added: ", (new_entry++)->path);
    } else {
      if (old_entry->hex != new_entry->hex) note("Modified: ", new_entry->path);
      ++old_entry;
      ++new_entry;
    }
  }
  if (more > 0) lines.push_back("… and " + std::to_string(more) + " more");
  return lines;
}

}  // namespace hx::tamper_detection
