#include "modules/encryption/encrypted_files_registry.h"

#include <chrono>
#include <mutex>
#include <ostream>

#include <fmt/format.h>

#include "core/text/line_text.h"
#include "ipc/decode.h"
#include "ipc/encode.h"
#include "ipc/json.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/file_move.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/known_folders.h"
#include "platform/private_files.h"
#include "platform/time_text.h"

namespace hx::encryption {
namespace {

constexpr std::string_view kFolderName = "HalvorixSuite";
constexpr std::string_view kFileName = "encrypted_files.json";
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kDamagedSuffix = ".damaged-";
// A registry is a few hundred bytes per entry; a larger file is not one.
constexpr std::uint64_t kMaxRegistryBytes = std::uint64_t{256} << 20;
constexpr unsigned kOwnerOnly = 0600;
constexpr int kMaxAsideAttempts = 100;

// Registry changes of this process, one at a time; the lock file orders them with other
// processes'. Never destroyed: a command may still run while the process exits.
std::mutex& change_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

struct RegistryContent {
  std::vector<EncryptedFile> files;
  bool damaged = false;  // a file is there, but it is no registry
};

RegistryContent read_registry(const std::filesystem::path& file) {
  if (!platform::path_exists(file)) return {};
  auto text = platform::read_regular_file(file, kMaxRegistryBytes);
  if (!text) return {{}, true};
  auto files = parse_encrypted_files(*text);
  if (!files) return {{}, true};
  return {std::move(*files), false};
}

// "20261217T101112Z": a time that sorts, and that every file system takes in a name.
std::string compact_utc_time() {
  const auto now = std::chrono::floor<std::chrono::seconds>(platform::clock().now());
  std::string text = platform::to_rfc3339_z(now);
  std::erase_if(text, [](char c) { return c == '-' || c == ':'; });
  return text;
}

std::string aside_name(const std::string& stamp, int attempt) {
  const std::string base = std::string(kFileName) + std::string(kDamagedSuffix) + stamp;
  return attempt == 1 ? base : fmt::format("{}-{}", base, attempt);
}

// Keeps a damaged registry beside the new one, so that its entries can still be recovered by
// hand. Only a regular file is moved: a link is replaced by the save, and its target stays.
std::expected<void, std::string> set_damaged_file_aside(const std::filesystem::path& file,
                                                        std::ostream& notes) {
  const auto identity = platform::regular_file_identity(file);
  if (!identity) return {};
  const std::string stamp = compact_utc_time();
  for (int attempt = 1; attempt <= kMaxAsideAttempts; ++attempt) {
    const std::string name = aside_name(stamp, attempt);
    switch (platform::move_file_into(file, *identity, file.parent_path(), name)) {
      case platform::MoveOutcome::Moved:
        notes << "Moved the damaged registry of encrypted files aside to "
              << core::escape_control_characters((file.parent_path() / name).string()) << std::endl;
        return {};
      case platform::MoveOutcome::DestinationTaken:
        continue;
      default:
        return std::unexpected("Failed to write metadata: the damaged registry could not be kept");
    }
  }
  return std::unexpected("Failed to write metadata: the damaged registry could not be kept");
}

std::expected<void, std::string> save(const std::filesystem::path& file,
                                      const std::vector<EncryptedFile>& files) {
  std::string text;
  try {
    text = serialize_encrypted_files(files);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Failed to serialize metadata: ") + e.what());
  }
  // The registry lists what the user keeps encrypted and where: for the user's eyes only.
  auto written =
      platform::write_file_atomically(file, text, kOwnerOnly, platform::ReplacedFileMode::Replaced);
  if (!written) return std::unexpected("Failed to write metadata: " + written.error());
  return {};
}

std::expected<void, std::string> change_under_lock(const RegistryChange& change,
                                                   std::ostream& notes) {
  const std::filesystem::path folder = metadata_dir();
  if (auto made = platform::make_private_folder(folder); !made)
    return std::unexpected("Failed to create metadata directory: " + made.error());
  const std::filesystem::path file = metadata_file_path();
  auto lock = platform::ExclusiveFileLock::acquire(file.string() + std::string(kLockSuffix));
  if (!lock) return std::unexpected("Failed to write metadata: " + lock.error());
  RegistryContent content = read_registry(file);
  if (auto changed = change(content.files); !changed) return changed;
  if (content.damaged) {
    if (auto kept = set_damaged_file_aside(file, notes); !kept) return kept;
  }
  return save(file, content.files);
}

}  // namespace

std::filesystem::path metadata_dir() {
  return platform::known_folder(platform::KnownFolder::AppData) / kFolderName;
}

std::filesystem::path metadata_file_path() {
  return metadata_dir() / kFileName;
}

std::optional<std::vector<EncryptedFile>> parse_encrypted_files(std::string_view text) {
  auto json = ipc::parse_strict(text);
  if (!json || !json->is_object()) return std::nullopt;
  auto metadata = ipc::decode<EncryptionMetadata>(*json);
  if (!metadata) return std::nullopt;
  return std::move(metadata->files);
}

std::string serialize_encrypted_files(const std::vector<EncryptedFile>& files) {
  return ipc::to_pretty(ipc::encode(EncryptionMetadata{files}));
}

std::vector<EncryptedFile> load_encrypted_files() {
  return read_registry(metadata_file_path()).files;
}

std::expected<void, std::string> change_encrypted_files(const RegistryChange& change,
                                                        std::ostream& notes) {
  std::lock_guard lock(change_mutex());
  // With nothing recorded yet, a change that fails (removing an unknown id) must not create the
  // folder for the lock file: it writes nothing at all.
  if (!platform::path_exists(metadata_dir())) {
    std::vector<EncryptedFile> none;
    if (auto changed = change(none); !changed) return changed;
  }
  return change_under_lock(change, notes);
}

}  // namespace hx::encryption
