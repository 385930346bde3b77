#pragma once
// Application control as the commands answer it: a file's signature, a process's parent chain,
// the allow/deny policy, a verdict on one file and the counts over the running processes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/schema.h"

namespace hx::app_control {

struct SignatureInfo {
  std::string path;
  bool is_signed = false;  // exactly when status is "Valid"
  std::string signer;      // the subject's common name, the whole subject without one, or ""
  std::string status;  // "Valid", "NotSigned", ..., "Code(<n>)", "Unknown", "ParseError", "Error"
  std::string thumbprint;
};
HX_RECORD(SignatureInfo, path, is_signed, signer, status, thumbprint);

struct ProcessChainNode {
  std::uint32_t pid = 0;
  std::string name;
  std::string path;              // empty when wmic reports none
  std::uint32_t parent_pid = 0;  // 0 when missing or not a number
  std::uint32_t depth = 0;       // 0 for the process asked about
};
HX_RECORD(ProcessChainNode, pid, name, path, parent_pid, depth);

struct ProcessChain {
  std::uint32_t target_pid = 0;
  std::vector<ProcessChainNode> chain;  // the process asked about first
  bool suspicious = false;
  std::string reason;  // empty unless suspicious
};
HX_RECORD(ProcessChain, target_pid, chain, suspicious, reason);

struct AppControlPolicy {
  std::vector<std::string> allowlist_hashes;
  std::vector<std::string> allowlist_signers;
  std::vector<std::string> allowlist_paths;  // Windows path prefixes
  std::vector<std::string> denylist_hashes;
  std::string enforcement_mode;  // reported, never consulted
};
HX_RECORD(AppControlPolicy, allowlist_hashes, allowlist_signers, allowlist_paths, denylist_hashes,
          enforcement_mode);

struct AppVerificationResult {
  std::string path;
  std::string hash;
  SignatureInfo signature;
  std::string policy_decision;                // "allowed", "blocked" or "unknown"
  std::optional<ProcessChain> process_chain;  // never filled
};
HX_RECORD(AppVerificationResult, path, hash, signature, policy_decision, process_chain);

struct AppControlStatus {
  std::uint32_t total_processes = 0;
  std::uint32_t verified = 0;
  std::uint32_t unknown = 0;
  std::uint32_t blocked = 0;
  std::uint32_t unsigned_ = 0;
  AppControlPolicy policy;
  std::string last_scan;  // RFC 3339, "+00:00"
};
HX_RECORD(AppControlStatus, total_processes, verified, unknown, blocked, unsigned_, policy,
          last_scan);

// One verdict of verify_application, kept per file hash; never sent to the pages.
struct VerdictCacheEntry {
  std::string hash;
  std::string path;  // the path first verified with this hash
  std::string decision;
  std::string first_seen;             // RFC 3339, "+00:00"
  std::string last_seen;              // RFC 3339, "+00:00"
  std::optional<std::string> signer;  // when signed at the first verification
};

}  // namespace hx::app_control
