/*
 * Turns the target of an integrity check into a digest, or into a status with a sentence saying
 * why there is none. The check type picks the route: a process name is resolved to an id and its
 * image opened, a registry key is refused, and other targets are first mapped to a path on the
 * host, then read as a folder or as a single file. Failures to open pass through one translation,
 * so a given fault yields the same status on either route. Nothing is kept between calls.
 */
#include "modules/tamper_detection/target_digest.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/file_digest.h"
#include "platform/file_read.h"
#include "platform/process_image.h"
#include "platform/system_info.h"
#include "platform/value_source.h"
#include "platform/windows_path.h"

namespace hx::tamper_detection {
namespace {

using platform::OpenFailure;
using platform::OpenFault;
using Reading = std::expected<TargetDigest, TargetUnread>;

// What a refusal to open `what` means for the check, said of `what`; `missing` for nothing there.
TargetUnread unread_of(const OpenFailure& failure, const std::string& what,
                       const std::string& missing, const char* other_kind) {
  switch (failure.fault) {
    case OpenFault::Missing:
      return {IntegrityStatus::Missing, missing};
    case OpenFault::OtherKind:
      return {IntegrityStatus::Modified, what + other_kind};
    case OpenFault::AccessDenied:
      return {IntegrityStatus::AccessDenied, what + " may not be read: " + failure.reason};
    case OpenFault::Failed:
      break;
  }
  // Other failures share the AccessDenied status; only the wording, "could not be read" against
  // "may not be read", tells them apart.
  return {IntegrityStatus::AccessDenied, what + " could not be read: " + failure.reason};
}

// Takes the outcome of opening instead of a path, so a file on the drive and the image of a
// process share the hashing and its failures.
Reading file_digest(std::expected<platform::RegularFileReader, OpenFailure> opened,
                    const std::string& what, const std::string& missing) {
  if (!opened) return std::unexpected(unread_of(opened.error(), what, missing, " is not a file"));
  platform::FileDigester digester;
  // Reading can still fail after a successful open, hence a second error path with its own reason.
  auto hex = digester.sha256_hex(*opened);
  if (!hex)
    return std::unexpected(
        TargetUnread{IntegrityStatus::AccessDenied, what + " could not be read: " + hex.error()});
  return TargetDigest{std::move(*hex), std::nullopt};
}

Reading folder_digest(const std::filesystem::path& folder, const std::string& target) {
  auto manifest = read_folder_manifest(folder);
  if (!manifest)
    return std::unexpected(
        unread_of(manifest.error(), target, target + " does not exist", " is not a folder"));
  // Hashed first, because the next statement moves the manifest into the result.
  std::string hex = manifest_digest(*manifest);
  return TargetDigest{std::move(hex), std::move(*manifest)};
}

// The lowest id among the processes of that name: the one that started first, most often.
std::optional<std::uint32_t> process_named(const std::string& name) {
  std::optional<std::uint32_t> found;
  for (const auto& process : platform::system_info_reader().processes()) {
    // With ids 812, 640 and 900 under one name, `found` becomes 812, then 640, and stays there,
    // whatever the listing order.
    if (platform::equal_ignoring_ascii_case(process.name, name) && (!found || process.pid < *found))
      found = process.pid;
  }
  return found;
}

Reading process_digest(const std::string& name) {
  const std::string not_running = name + " is not running";
  auto pid = process_named(name);
  if (!pid) return std::unexpected(TargetUnread{IntegrityStatus::Missing, not_running});
  // If the process ends after the listing and the open reports Missing, the user reads the same
  // "is not running" sentence.
  return file_digest(platform::open_process_image(*pid, name), "the program of " + name,
                     not_running);
}

}  // namespace

Reading read_target_digest(IntegrityCheckType type, const std::string& target) {
  // Process names and registry keys are dealt with before the mapping below, since neither is a
  // file path.
  if (type == IntegrityCheckType::CriticalProcess) return process_digest(target);
  if (type == IntegrityCheckType::RegistryKey)
    return std::unexpected(
        TargetUnread{IntegrityStatus::Unknown, target + " is a registry key, which is not hashed"});
  auto place = platform::windows_path_on_host(target);
  if (!place)
    return std::unexpected(
        TargetUnread{IntegrityStatus::Missing, target + " is not a path on drive C:"});
  if (type == IntegrityCheckType::DirectoryHash) return folder_digest(*place, target);
  return file_digest(platform::RegularFileReader::open_itself(*place), target,
                     target + " does not exist");
}

bool read_on_emulated_host(IntegrityCheckType type) {
  return type != IntegrityCheckType::CriticalProcess &&
         platform::tool_source("reg") == platform::ValueSource::EmulatedWindowsHost;
}

}  // namespace hx::tamper_detection
