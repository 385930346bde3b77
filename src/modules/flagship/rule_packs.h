#pragma once
// The signed detection rule packs. In Halvorix/rule-packs under APPDATA a pack is
// "<id>.pack" with "<id>.pack.sig", the 64-byte Ed25519 signature over the whole pack file; the
// publisher's key is compiled in or "publisher.pem" there. The folder is read at every call, and
// a pack counts as verified only after its file was checked against that key.

#include <expected>
#include <filesystem>
#include <string>

#include "modules/flagship/flagship_records.h"

namespace hx::flagship {

inline constexpr std::uintmax_t kMaxPackBytes = 64ULL * 1024 * 1024;

std::filesystem::path rule_pack_folder();

// Every built-in pack, each checked now.
RulePackStatus signed_rule_pack_status();

// The pack whose id is exactly `pack_id`, checked now; "Unknown rule pack: " for another id.
[[nodiscard]] std::expected<RulePackVerification, std::string> verify_rule_pack_signature(
    const std::string& pack_id);

}  // namespace hx::flagship
