#pragma once
// A file's Authenticode signature as Windows PowerShell reports it; the program does no
// certificate work of its own.

#include <expected>
#include <string>
#include <string_view>

#include "modules/app_control/app_control_records.h"
#include "platform/tool_runner.h"

namespace hx::app_control {

// The one script run for every file. The path never enters it: it travels in the child's
// environment as HX_SIG_PATH and reaches -LiteralPath, so no file name is read as script text or
// as a wildcard.
inline constexpr std::string_view kSignatureScript =
    "$sig = Get-AuthenticodeSignature -LiteralPath $env:HX_SIG_PATH; $sig | Select-Object "
    "-Property Status, @{Name='Signer';Expression={$_.SignerCertificate.Subject}}, "
    "@{Name='Thumbprint';Expression={$_.SignerCertificate.Thumbprint}} | ConvertTo-Json -Compress";

// The PowerShell run that checks `path`.
platform::ToolRequest signature_request(const std::string& path);

// The signature of `path` read from that run: "Error" when PowerShell could not run or ran out
// of time, "ParseError" when its output is no signature object. Never fails.
SignatureInfo signature_from_run(const std::string& path, const platform::ToolResult& run);

// The signer named by a certificate subject read as a distinguished name: the whole value of its
// first CN (a comma inside double quotes or after "\" does not end it; quotes and escapes
// removed), or the whole subject when it has no CN.
std::string signer_from_subject(std::string_view subject);

// Runs PowerShell on `path`; never fails (failures become status texts).
SignatureInfo authenticode_status(const std::string& path);

// authenticode_status, refused before any tool runs with "File not found: <path>" when nothing
// can be found at the path, and as sha256_file refuses it when it cannot be opened as a regular
// file ("Cannot open file '<path>': not a regular file" for a folder, pipe or device).
std::expected<SignatureInfo, std::string> check_app_signature(const std::string& path);

}  // namespace hx::app_control
