#pragma once
// The rules that judge one executable: deny and allow lists of hashes, trusted signers and
// trusted folders.

#include <expected>
#include <string>
#include <string_view>

#include "modules/app_control/app_control_records.h"

namespace hx::app_control {

// The policy a fresh process starts with.
AppControlPolicy initial_app_control_policy();

// "blocked", "allowed" or "unknown"; the first rule that applies wins: the deny list, the allow
// list, a valid signature whose signer equals a trusted one, a path in a trusted folder.
std::string evaluate_app_policy(std::string_view hash, const SignatureInfo& signature,
                                std::string_view path, const AppControlPolicy& policy);

// The path as the folder rule compares it: "/" read as "\", repeated separators as one, "." and
// ".." resolved as Windows does, in lower case. A path without a drive letter is a path of this
// machine: inside the emulated drive C: it counts by its Windows form, elsewhere it is "".
std::string comparable_windows_path(std::string_view path);

// A hash as the lists keep it: trimmed and in lower case; "Invalid SHA-256 hash: <text>" for
// anything but 64 hexadecimal characters.
std::expected<std::string, std::string> listed_hash(std::string_view text);

}  // namespace hx::app_control
