/*
 * Secrets sit in a map keyed by target name, and reads, writes and removals answer from it, or
 * with the scripted error while one is set. These three pass the gate before they take the mutex,
 * so a call held there does not block the methods a test uses to inspect or change the store. A
 * call is counted before the failure check, so failed calls count too.
 */
#include "fakes/fake_credential_store.h"

#include <utility>

namespace hx::test {

void FakeCredentialStore::fail_with(std::optional<platform::CredentialError> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

void FakeCredentialStore::put_raw(const std::string& target, std::string bytes) {
  std::lock_guard lock(mutex_);
  // Goes round the gate, the scripted failure and the call count, so it works on a store that is
  // set to fail.
  secrets_[target] = std::move(bytes);
}

std::optional<std::string> FakeCredentialStore::raw(const std::string& target) const {
  std::lock_guard lock(mutex_);
  auto found = secrets_.find(target);
  if (found == secrets_.end()) return std::nullopt;
  return found->second;
}

std::size_t FakeCredentialStore::size() const {
  std::lock_guard lock(mutex_);
  return secrets_.size();
}

int FakeCredentialStore::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeCredentialStore::before_next_read(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  before_read_ = std::move(hook);
}

std::expected<std::string, platform::CredentialError> FakeCredentialStore::read(
    const platform::CredentialName& name) {
  gate_.pass();
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    // Taking the hook and clearing it in one step keeps a hook that itself reads the store from
    // running again.
    hook = std::exchange(before_read_, nullptr);
  }
  // Outside the lock: the hook may act on the store itself.
  if (hook) hook();
  std::lock_guard lock(mutex_);
  ++calls_;
  if (failure_) return std::unexpected(*failure_);
  auto found = secrets_.find(name.target());
  if (found == secrets_.end()) return std::unexpected(platform::credential_not_found());
  return found->second;
}

std::expected<void, platform::CredentialError> FakeCredentialStore::write(
    const platform::CredentialName& name, std::string_view secret, std::string_view) {
  gate_.pass();
  std::lock_guard lock(mutex_);
  ++calls_;
  if (failure_) return std::unexpected(*failure_);
  secrets_[name.target()] = std::string(secret);
  return {};
}

std::expected<void, platform::CredentialError> FakeCredentialStore::remove(
    const platform::CredentialName& name) {
  gate_.pass();
  std::lock_guard lock(mutex_);
  ++calls_;
  if (failure_) return std::unexpected(*failure_);
  // A map holds at most one entry per target, so a second removal of the same name answers not
  // found.
  if (secrets_.erase(name.target()) == 0) return std::unexpected(platform::credential_not_found());
  return {};
}

}  // namespace hx::test
