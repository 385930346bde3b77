#pragma once
// The platform's store of secrets: one generic credential per target name, read, written and
// deleted afresh on every call. Windows keeps them in the Credential Manager; Linux in the Secret
// Service's default collection. The process-wide store is replaceable, so tests run against an
// in-memory one instead of the user's keyring.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace hx::platform {

// The service name that every credential of this program is kept under.
inline constexpr std::string_view kAppCredentialService = "com.halvorixsuite.app";

// One credential: its target name is the account, "." and the service; the account is also its
// user name.
struct CredentialName {
  std::string service;
  std::string account;

  std::string target() const { return account + "." + service; }
};

enum class CredentialFault {
  NotFound,     // no credential with that target name
  Unreachable,  // the store cannot be reached, is locked, or would have to ask the user
  Refused,      // a name or the secret breaks the store's limits, or a stored secret is no text
  Failed,       // anything else the store reports
};

struct CredentialError {
  CredentialFault fault;
  std::string text;  // the store's own description, shown to the user inside the caller's text
};

// "No matching entry found in secure storage"
CredentialError credential_not_found();
// "Couldn't access platform secure storage: " and the cause
CredentialError credential_unreachable(std::string_view cause);
// "Platform secure storage failure: " and the cause
CredentialError credential_failure(std::string_view cause);

// The raw store: secrets as the bytes they are kept as. Callers use the checked operations below.
// Implementations never ask the user anything (no unlock or creation prompt): what would need a
// prompt is Unreachable at once.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  [[nodiscard]] virtual std::expected<std::string, CredentialError> read(
      const CredentialName& name) = 0;
  // Replaces any credential of the same target name. `comment` describes it to the user.
  [[nodiscard]] virtual std::expected<void, CredentialError> write(const CredentialName& name,
                                                                   std::string_view secret,
                                                                   std::string_view comment) = 0;
  [[nodiscard]] virtual std::expected<void, CredentialError> remove(const CredentialName& name) = 0;
};

// The platform's own store (the Secret Service on Linux).
std::shared_ptr<CredentialStore> system_credential_store();

// The process-wide store: the platform's own unless a test installed another.
CredentialStore& credential_store();
// Installs `replacement`; nullptr restores the platform's own store.
void set_credential_store(std::shared_ptr<CredentialStore> replacement);

// The operations every caller uses, on the process-wide store, with the limits of the Windows
// Credential Manager applied on every platform: a user name of at most 513 characters, a target
// name of at most 32,767, and a secret of at most 1,280 UTF-16 code units (2,560 bytes).
// Over a limit: "Attribute '<name>' is longer than platform limit of <limit> chars".
[[nodiscard]] std::expected<void, CredentialError> check_credential_name(
    const CredentialName& name);
// The secret as text; a stored secret that is not valid UTF-8 is refused with
// "Password cannot be UTF-8 encoded".
[[nodiscard]] std::expected<std::string, CredentialError> read_credential(
    const CredentialName& name);
[[nodiscard]] std::expected<void, CredentialError> write_credential(const CredentialName& name,
                                                                    std::string_view secret,
                                                                    std::string_view comment);
[[nodiscard]] std::expected<void, CredentialError> delete_credential(const CredentialName& name);

// The length of valid UTF-8 text in UTF-16 code units (two for each character outside the BMP).
std::size_t utf16_length(std::string_view utf8);

}  // namespace hx::platform
