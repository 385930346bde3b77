/*
 * Checks credentials against one set of limits before they reach the process-wide store, and
 * builds the errors a store or a check reports. Reading, writing and deleting each check the name
 * first and return its error without touching the store. Writing also checks the secret
 * beforehand, while reading can check it only once the store has returned it. Lengths are counted
 * in UTF-16 code units although the strings hold UTF-8, so one decoder serves both as validator
 * and as measure.
 */
#include "platform/credential_store.h"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "platform/replaceable.h"

namespace hx::platform {
namespace {

// The Windows Credential Manager's limits (CRED_MAX_USERNAME_LENGTH, CRED_MAX_GENERIC_TARGET_NAME_
// LENGTH, CRED_MAX_CREDENTIAL_BLOB_SIZE in bytes of UTF-16).
constexpr std::size_t kMaxUserName = 513;
constexpr std::size_t kMaxTargetName = 32'767;
// Bytes, unlike the two limits above, which count code units: 1,280 ASCII characters just fit, and
// so do 640 characters outside the BMP.
constexpr std::size_t kMaxSecretBytes = 2'560;

CredentialError too_long(std::string_view attribute, std::size_t limit) {
  return {
      CredentialFault::Refused,
      fmt::format("Attribute '{}' is longer than platform limit of {} chars", attribute, limit)};
}

CredentialError not_text() {
  return {CredentialFault::Refused, "Password cannot be UTF-8 encoded"};
}

// The number of UTF-16 code units of well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF); nothing for anything else.
[[nodiscard]] std::optional<std::size_t> checked_utf16_length(std::string_view text) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    // The smallest code point that needs a sequence of this length; a smaller result means an
    // overlong form.
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
      code = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      extra = 1, code = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      extra = 2, code = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      extra = 3, code = lead & 0x07u, minimum = 0x10000;
    } else {
      // Reached by 0x80 to 0xBF, which can only continue a sequence, by 0xC0 and 0xC1, which could
      // only start overlong forms, and by 0xF5 and above, which would exceed U+10FFFF.
      return std::nullopt;
    }
    // Keeps text[i + k] below within bounds when the text ends inside a sequence; the subtraction
    // cannot wrap because i is less than the size.
    if (text.size() - i - 1 < extra) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return std::nullopt;
      code = (code << 6) | (next & 0x3Fu);
    }
    // The lead byte alone does not settle these: E0 80 80 decodes to 0, below the minimum of
    // 0x800, and ED A0 80 decodes to the surrogate 0xD800.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return std::nullopt;
    units += code >= 0x10000 ? 2 : 1;
    i += extra + 1;
  }
  return units;
}

// Never destroyed: a command task may still use the store while the process exits.
Replaceable<CredentialStore>& installed_credential_store() {
  static auto* instance = new Replaceable<CredentialStore>(system_credential_store());
  return *instance;
}

}  // namespace

CredentialError credential_not_found() {
  return {CredentialFault::NotFound, "No matching entry found in secure storage"};
}

CredentialError credential_unreachable(std::string_view cause) {
  return {CredentialFault::Unreachable,
          fmt::format("Couldn't access platform secure storage: {}", cause)};
}

CredentialError credential_failure(std::string_view cause) {
  return {CredentialFault::Failed, fmt::format("Platform secure storage failure: {}", cause)};
}

CredentialStore& credential_store() {
  return installed_credential_store().get();
}

void set_credential_store(std::shared_ptr<CredentialStore> replacement) {
  installed_credential_store().set(std::move(replacement));
}

std::size_t utf16_length(std::string_view utf8) {
  // Malformed text is measured by its bytes, so a badly encoded name is held to the length limit
  // but not refused here for its encoding.
  return checked_utf16_length(utf8).value_or(utf8.size());
}

std::expected<void, CredentialError> check_credential_name(const CredentialName& name) {
  if (utf16_length(name.account) > kMaxUserName)
    return std::unexpected(too_long("user", kMaxUserName));
  // The target joins account and service with a dot, so this bounds both lengths together plus
  // one.
  if (utf16_length(name.target()) > kMaxTargetName)
    return std::unexpected(too_long("target", kMaxTargetName));
  return {};
}

std::expected<std::string, CredentialError> read_credential(const CredentialName& name) {
  if (auto checked = check_credential_name(name); !checked) return std::unexpected(checked.error());
  auto secret = credential_store().read(name);
  // An error from the store skips this test and is returned unchanged.
  if (secret && !checked_utf16_length(*secret)) return std::unexpected(not_text());
  return secret;
}

std::expected<void, CredentialError> write_credential(const CredentialName& name,
                                                      std::string_view secret,
                                                      std::string_view comment) {
  if (auto checked = check_credential_name(name); !checked) return checked;
  const auto units = checked_utf16_length(secret);
  if (!units) return std::unexpected(not_text());
  if (*units * 2 > kMaxSecretBytes) return std::unexpected(too_long("password", kMaxSecretBytes));
  return credential_store().write(name, secret, comment);
}

std::expected<void, CredentialError> delete_credential(const CredentialName& name) {
  if (auto checked = check_credential_name(name); !checked) return checked;
  return credential_store().remove(name);
}

}  // namespace hx::platform
