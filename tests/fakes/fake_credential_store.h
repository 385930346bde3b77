#pragma once
// An in-memory credential store with scripted failures, in place of the user's keyring.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "fakes/call_gate.h"
#include "platform/credential_store.h"

namespace hx::test {

class FakeCredentialStore : public platform::CredentialStore {
 public:
  // Every later call answers `error` (nothing: the store works again).
  void fail_with(std::optional<platform::CredentialError> error);
  // Puts bytes in place as an earlier run, or another program, might have left them.
  void put_raw(const std::string& target, std::string bytes);
  // The bytes held under a target name, if any.
  std::optional<std::string> raw(const std::string& target) const;
  std::size_t size() const;
  // How many calls reached the store.
  int calls() const;
  // Runs `hook` once, on the thread of the next read, before that read looks at the secrets.
  void before_next_read(std::function<void()> hook);
  // Every call passes this gate first.
  CallGate& gate() { return gate_; }

  std::expected<std::string, platform::CredentialError> read(
      const platform::CredentialName& name) override;
  std::expected<void, platform::CredentialError> write(const platform::CredentialName& name,
                                                       std::string_view secret,
                                                       std::string_view comment) override;
  std::expected<void, platform::CredentialError> remove(
      const platform::CredentialName& name) override;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
  std::optional<platform::CredentialError> failure_;
  std::function<void()> before_read_;
  int calls_ = 0;
  CallGate gate_;
};

}  // namespace hx::test
