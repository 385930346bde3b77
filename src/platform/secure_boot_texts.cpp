/*
 * Turns the raw contents of firmware and TPM files into the values of secure_boot.h, without
 * reading a file itself.
 */
#include <algorithm>

#include "platform/ascii_text.h"
#include "platform/secure_boot.h"

namespace hx::platform {

SecureBootVariable secure_boot_from_variable(std::string_view bytes) {
  if (bytes.size() != 5) return SecureBootVariable::Unreadable;
  switch (bytes[4]) {
    case 1:
      return SecureBootVariable::Enabled;
    case 0:
      return SecureBootVariable::Disabled;
    default:
      return SecureBootVariable::Unreadable;
  }
}

std::optional<std::string> tpm_version_from_major(std::string_view text) {
  const auto major = trim_ascii(text);
  // The whole trimmed text must match, so "20" gives none.
  if (major == "2") return "2.0";
  if (major == "1") return "1.2";
  return std::nullopt;
}

std::optional<std::string> pcr_digest_from_text(std::string_view text) {
  const auto digits = trim_ascii(text);
  // The length has only an upper bound, which a 64-digit SHA-256 value meets; letters keep their
  // case.
  if (digits.empty() || digits.size() > 128 ||
      !std::ranges::all_of(digits, [](char c) { return hex_digit_value(c) >= 0; }))
    return std::nullopt;
  return std::string(digits);
}

}  // namespace hx::platform
