/*
 * Hashes executables, finds their signers and puts both to the policy rules, either for one file
 * or for all running processes. The single-file path always runs the signature check and writes
 * its verdict to the shared cache. The status count only reads that cache, to borrow a signer, and
 * judges again by the policy it has just copied. A file that cannot be read is an error in the
 * first case and an unknown in the second.
 */
#include "modules/app_control/app_verification.h"

#include <map>
#include <optional>

#include "modules/app_control/app_control_state.h"
#include "modules/app_control/app_policy.h"
#include "modules/app_control/authenticode.h"
#include "modules/app_control/wmic_rows.h"
#include "platform/clock.h"
#include "platform/file_digest.h"
#include "platform/time_text.h"
#include "platform/tool_runner.h"

namespace hx::app_control {
namespace {

std::string now_text() {
  return platform::to_rfc3339_offset(platform::clock().now());
}

std::vector<WmicProcessRow> running_processes() {
  const auto ran = platform::tool_runner().run(
      {"wmic",
       {"process", "get", "ProcessId,Name,ExecutablePath", "/format:csv"},
       std::nullopt,
       platform::kCheckToolTimeLimit});
  if (!ran) return {};
  auto rows = read_wmic_process_rows(ran->stdout_text);
  // The id here is the ProcessId; 0 stands for the idle process as well as for an id that could
  // not be read, and neither is counted.
  std::erase_if(rows, [](const WmicProcessRow& row) { return row.id == 0; });
  return rows;
}

// What one executable needs for its verdict, worked out once per status count.
struct ExecutableFacts {
  std::optional<std::string> hash;  // none: it could not be read
  SignatureInfo signature;
};

ExecutableFacts facts_of(const std::string& path) {
  ExecutableFacts facts;
  auto hash = platform::sha256_file(path);
  // The signature stays at its defaults here, so a caller must test the hash before using it.
  if (!hash) return facts;
  facts.hash = std::move(*hash);
  // The cache saves the PowerShell run: its signer stands for the signature.
  if (auto cached = cached_verdict(*facts.hash)) {
    // Only these three fields are filled from the cache; the status and thumbprint stay at their
    // defaults, which is enough for the policy rules.
    facts.signature.path = path;
    facts.signature.is_signed = cached->signer.has_value();
    facts.signature.signer = cached->signer.value_or("");
  } else {
    facts.signature = authenticode_status(path);
  }
  return facts;
}

void count_decision(AppControlStatus& status, const std::string& decision) {
  if (decision == "allowed") {
    ++status.verified;
  } else if (decision == "blocked") {
    ++status.blocked;
  } else {
    ++status.unknown;
  }
}

}  // namespace

std::expected<AppVerificationResult, std::string> verify_application(const std::string& path) {
  auto hash = platform::sha256_file(path);
  // Leaving here means no PowerShell run and no cache entry for an unreadable file.
  if (!hash) return std::unexpected(hash.error());
  SignatureInfo signature = authenticode_status(path);
  const std::string decision = evaluate_app_policy(*hash, signature, path, app_control_policy());
  // A signer is cached only for a valid signature, because facts_of later takes the mere presence
  // of a signer to mean signed. A "HashMismatch" file that still names a signer is therefore
  // stored without one.
  const std::optional<std::string> signer =
      signature.is_signed ? std::optional(signature.signer) : std::nullopt;
  record_verdict(*hash, path, decision, now_text(), signer);
  return AppVerificationResult{path, *hash, std::move(signature), decision, std::nullopt};
}

AppControlStatus get_app_control_status() {
  const std::vector<WmicProcessRow> processes = running_processes();
  AppControlStatus status;
  status.total_processes = static_cast<std::uint32_t>(processes.size());
  // Copied once, so every process is judged by the same policy the answer carries, even if the
  // lists change during the count.
  status.policy = app_control_policy();
  std::map<std::string, ExecutableFacts, std::less<>> executables;
  for (const WmicProcessRow& process : processes) {
    if (process.path.empty()) {
      ++status.unknown;
      continue;
    }
    auto known = executables.find(process.path);
    if (known == executables.end())
      known = executables.emplace(process.path, facts_of(process.path)).first;
    const ExecutableFacts& facts = known->second;
    if (!facts.hash) {
      ++status.unknown;
      continue;
    }
    if (!facts.signature.is_signed) ++status.unsigned_;
    // Each process raises exactly one of verified, blocked and unknown, so the three add up to
    // total_processes. unsigned_ is counted beside them: two processes of one unsigned program in
    // a trusted folder add 2 to it and 2 to verified.
    count_decision(status,
                   evaluate_app_policy(*facts.hash, facts.signature, process.path, status.policy));
  }
  status.last_scan = now_text();
  return status;
}

}  // namespace hx::app_control
