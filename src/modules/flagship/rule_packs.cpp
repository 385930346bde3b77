/*
 * Checks the built-in rule packs on disk against the publisher's key and reports their state. A
 * check gets the key, then reads the pack and its signature, and ends in a verdict with a text
 * that gives the first obstacle met. The only state kept between calls is the time of each pack's
 * last successful check, behind a lock; everything else is read again. Checking comes before
 * recording, because the recorded time depends on the verdict.
 */
#include "modules/flagship/rule_packs.h"

#include <map>
#include <optional>
#include <system_error>

#include "core/state/guarded.h"
#include "modules/flagship/ed25519_signature.h"
#include "platform/clock.h"
#include "platform/file_read.h"
#include "platform/known_folders.h"
#include "platform/time_text.h"

namespace hx::flagship {
namespace {

namespace fs = std::filesystem;

// Views of string literals, which live as long as the program; they are copied into strings when
// they leave for a record.
struct BuiltinPack {
  std::string_view id;
  std::string_view name;
  std::string_view version;
};

// An id is also the stem of the pack's file name, so changing one changes which file is looked
// for. The version reported comes from this table, not from the file.
constexpr BuiltinPack kPacks[] = {
    {"pack-core-malware", "Core Malware Rules", "2026.02.10.1"},
    {"pack-network-ioc", "Network IOC Pack", "2026.02.09.7"},
    {"pack-behavior-chain", "Behavior Chain Pack", "2026.02.08.3"},
};

constexpr std::string_view kPublisher = "Halvorix Labs";
// The publisher's key, PEM, when one ships with the program; until then "publisher.pem" in the
// rule-pack folder supplies it.
constexpr std::string_view kCompiledPublisherKey{};
constexpr std::uintmax_t kMaxKeyBytes = 16 * 1024;
// Only limits how much is read; the signature's exact length is not tested in this file.
constexpr std::uintmax_t kMaxSignatureBytes = 1024;

// The time of each pack's last successful check, by pack id.
using CheckTimes = std::map<std::string, std::string, std::less<>>;

// Created on first use and deliberately not deleted, so that code still running while the process
// shuts down finds it intact.
core::Guarded<CheckTimes>& check_times() {
  static auto* store = new core::Guarded<CheckTimes>;
  return *store;
}

struct PackCheck {
  bool verified = false;
  std::string details;
};

std::expected<Ed25519PublicKey, std::string> publisher_key() {
  // A compiled-in key takes precedence, and the file is then not looked at.
  if (!kCompiledPublisherKey.empty()) return Ed25519PublicKey::from_pem(kCompiledPublisherKey);
  const fs::path file = rule_pack_folder() / "publisher.pem";
  // Tested apart from the read, so that a key never set up gives a different reason from one that
  // cannot be read.
  if (!platform::path_exists(file)) return std::unexpected("no publisher key is configured");
  auto pem = platform::read_regular_file(file, kMaxKeyBytes);
  if (!pem) return std::unexpected("the publisher key cannot be read: " + pem.error());
  auto key = Ed25519PublicKey::from_pem(*pem);
  if (!key) return std::unexpected("the publisher key cannot be used: " + key.error());
  return key;
}

fs::path pack_file(const BuiltinPack& pack) {
  return rule_pack_folder() / (std::string(pack.id) + ".pack");
}

// With the error code overload a missing or unreachable file answers false instead of throwing.
bool is_installed(const BuiltinPack& pack) {
  std::error_code error;
  return fs::is_regular_file(pack_file(pack), error);
}

std::string title(const BuiltinPack& pack) {
  return std::string(pack.name) + " " + std::string(pack.version);
}

PackCheck not_verified(const BuiltinPack& pack, const std::string& why) {
  return {false, "Signature not verified for " + title(pack) + ": " + why};
}

// Takes the key as a result, so that one lookup can serve all packs. Without a key each pack fails
// with the key's reason before its files are touched.
PackCheck check_pack(const BuiltinPack& pack,
                     const std::expected<Ed25519PublicKey, std::string>& key) {
  if (!key) return not_verified(pack, key.error());
  if (!is_installed(pack)) return not_verified(pack, "the pack is not installed");
  const fs::path file = pack_file(pack);
  fs::path signature_file = file;
  // Appends to the file name itself: pack-core-malware.pack becomes pack-core-malware.pack.sig.
  // The / operator would make a path below it, and replacing the extension would lose ".pack".
  signature_file += ".sig";
  if (!platform::path_exists(signature_file))
    return not_verified(pack, "the pack has no signature");
  auto content = platform::read_regular_file(file, kMaxPackBytes);
  if (!content) return not_verified(pack, "the pack cannot be read: " + content.error());
  auto signature = platform::read_regular_file(signature_file, kMaxSignatureBytes);
  if (!signature) return not_verified(pack, "the signature cannot be read: " + signature.error());
  if (!key->verifies(*content, *signature))
    return not_verified(pack, "the signature does not match the pack and the publisher key");
  return {true, "Signature verification succeeded for " + title(pack)};
}

// Answers the time of the last successful check, which a failed one leaves alone: after a success
// at 10:00 and a failure at 11:00 it still gives 10:00. A pack that has not passed since the times
// were last cleared gives nothing. Storing and reading happen under one hold of the lock.
std::optional<std::string> record_check(const BuiltinPack& pack, const PackCheck& check) {
  return check_times().with([&](CheckTimes& times) -> std::optional<std::string> {
    if (check.verified)
      times[std::string(pack.id)] = platform::to_rfc3339_offset(platform::clock().now());
    auto found = times.find(pack.id);
    if (found == times.end()) return std::nullopt;
    return found->second;
  });
}

// File times run on a clock of their own, so they are converted to system time before they can be
// compared and printed as such.
std::optional<platform::SystemTime> modified_at(const fs::path& file) {
  std::error_code error;
  const auto written = fs::last_write_time(file, error);
  if (error) return std::nullopt;
  return std::chrono::time_point_cast<platform::SystemTime::duration>(
      std::chrono::file_clock::to_sys(written));
}

// Counts installed packs whether or not they are verified; one whose time cannot be read is passed
// over.
std::optional<std::string> newest_pack_time() {
  std::optional<platform::SystemTime> newest;
  for (const BuiltinPack& pack : kPacks) {
    if (!is_installed(pack)) continue;
    auto time = modified_at(pack_file(pack));
    if (time && (!newest || *time > *newest)) newest = time;
  }
  if (!newest) return std::nullopt;
  return platform::to_rfc3339_offset(*newest);
}

}  // namespace

fs::path rule_pack_folder() {
  return platform::known_folder(platform::KnownFolder::AppData) / "Halvorix" / "rule-packs";
}

RulePackStatus signed_rule_pack_status() {
  // Read once for the whole list, so that all packs are judged by the same key.
  const auto key = publisher_key();
  RulePackStatus status{key.has_value(), newest_pack_time(), {}};
  for (const BuiltinPack& pack : kPacks) {
    const PackCheck check = check_pack(pack, key);
    status.packs.push_back({std::string(pack.id), std::string(pack.name), std::string(pack.version),
                            std::string(kPublisher), check.verified ? "verified" : "not verified",
                            record_check(pack, check), is_installed(pack)});
  }
  return status;
}

std::expected<RulePackVerification, std::string> verify_rule_pack_signature(
    const std::string& pack_id) {
  for (const BuiltinPack& pack : kPacks) {
    if (pack.id != pack_id) continue;
    // A pack that fails its check is still an answer, with verified false and the reason in its
    // details; only an unknown id becomes an error.
    const PackCheck check = check_pack(pack, publisher_key());
    // Called for its effect alone: a success here shows up as the check time in the next status.
    record_check(pack, check);
    return RulePackVerification{pack_id, check.verified, std::string(kPublisher), check.details};
  }
  return std::unexpected("Unknown rule pack: " + pack_id);
}

void reset_rule_pack_checks() {
  check_times().reset();
}

}  // namespace hx::flagship
