#pragma once
// Verdicts: one file judged and remembered by its hash, and the running processes counted by
// their verdicts.

#include <expected>
#include <string>

#include "modules/app_control/app_control_records.h"

namespace hx::app_control {

// Hashes and checks the file, judges it by the current policy and records the verdict; fails
// with sha256_file's text when the file cannot be read.
std::expected<AppVerificationResult, std::string> verify_application(const std::string& path);

// Every process wmic lists, judged by the current policy. Each distinct executable is hashed
// once per call, and PowerShell runs once for each whose hash verify_application has not
// cached; a cached hash lends its signer, never its old decision. Never fails: a wmic that
// cannot run lists no process.
AppControlStatus get_app_control_status();

}  // namespace hx::app_control
