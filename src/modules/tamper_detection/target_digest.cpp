#include "modules/tamper_detection/target_digest.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/files/file_digest.h"
#include "platform/ascii_text.h"
#include "platform/file_read.h"
#include "platform/process_image.h"
#include "platform/system_info.h"
#include "platform/windows_path.h"

namespace hx::tamper_detection {
namespace {

using platform::OpenFailure;
using platform::OpenFault;
using Reading = std::expected<TargetDigest, IntegrityStatus>;

IntegrityStatus status_of(const OpenFailure& failure) {
  switch (failure.fault) {
    case OpenFault::Missing:
      return IntegrityStatus::Missing;
    case OpenFault::OtherKind:
      return IntegrityStatus::Modified;
    case OpenFault::AccessDenied:
    case OpenFault::Failed:
      break;
  }
  return IntegrityStatus::AccessDenied;
}

Reading file_digest(std::expected<platform::RegularFileReader, OpenFailure> opened) {
  if (!opened) return std::unexpected(status_of(opened.error()));
  core::FileDigester digester;
  auto hex = digester.sha256_hex(*opened);
  if (!hex) return std::unexpected(IntegrityStatus::AccessDenied);
  return TargetDigest{std::move(*hex), std::nullopt};
}

Reading folder_digest(const std::filesystem::path& folder) {
  auto manifest = read_folder_manifest(folder);
  if (!manifest) return std::unexpected(status_of(manifest.error()));
  std::string hex = manifest_digest(*manifest);
  return TargetDigest{std::move(hex), std::move(*manifest)};
}

// The lowest id among the processes of that name: the one that started first, most often.
std::optional<std::uint32_t> process_named(const std::string& name) {
  std::optional<std::uint32_t> found;
  for (const auto& process : platform::system_info_reader().processes()) {
    if (platform::equal_ignoring_ascii_case(process.name, name) && (!found || process.pid < *found))
      found = process.pid;
  }
  return found;
}

Reading process_digest(const std::string& name) {
  auto pid = process_named(name);
  if (!pid) return std::unexpected(IntegrityStatus::Missing);
  return file_digest(platform::open_process_image(*pid, name));
}

}  // namespace

Reading read_target_digest(IntegrityCheckType type, const std::string& target) {
  if (type == IntegrityCheckType::CriticalProcess) return process_digest(target);
  if (type == IntegrityCheckType::RegistryKey) return std::unexpected(IntegrityStatus::Unknown);
  auto place = platform::windows_path_on_host(target);
  if (!place) return std::unexpected(IntegrityStatus::Missing);
  if (type == IntegrityCheckType::DirectoryHash) return folder_digest(*place);
  return file_digest(platform::RegularFileReader::open_itself(*place));
}

}  // namespace hx::tamper_detection
