#pragma once
// Reading what an integrity check is about and hashing it: a file or folder on drive C: of the
// machine, or the program image of a running process. Reads only, never under a lock: the
// target is not written, moved or locked, and a pipe, device or link in its place is never
// opened.

#include <expected>
#include <optional>
#include <string>

#include "modules/tamper_detection/folder_manifest.h"
#include "modules/tamper_detection/tamper_detection_records.h"

namespace hx::tamper_detection {

struct TargetDigest {
  std::string hex;
  std::optional<FolderManifest> manifest;  // for a folder
};

// Why a target could not be hashed: the status it has then, Missing (nothing there, another
// drive, ".."), AccessDenied (not allowed, or it could not be read), Modified (something of
// another kind lies there) or Unknown (a kind of target this system cannot read), and a sentence
// for the user ("lsass.exe is not running").
struct TargetUnread {
  IntegrityStatus status{};
  std::string reason;
};

// The target's digest now, or why there is none.
[[nodiscard]] std::expected<TargetDigest, TargetUnread> read_target_digest(
    IntegrityCheckType type, const std::string& target);

// Whether a target of this kind is read on the emulated Windows host: drive C: and the registry
// come with the host's tools, while a process is one of this computer's.
[[nodiscard]] bool read_on_emulated_host(IntegrityCheckType type);

}  // namespace hx::tamper_detection
