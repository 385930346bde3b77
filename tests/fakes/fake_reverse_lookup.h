#pragma once
// A reverse resolver that answers what the test set, can be held back until the test lets it
// go, and counts its calls and how many ran at once.
//
//   hx::test::ScopedReverseLookup resolver;
//   resolver->answer("192.0.2.7", "host.example");
//   resolver->hold();  ... resolver->release();

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/call_gate.h"
#include "platform/reverse_lookup.h"

namespace hx::test {

class FakeReverseLookup : public platform::ReverseLookup {
 public:
  void answer(const std::string& address, std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    names_[address] = std::move(name);
  }
  // Every lookup from now on waits until release().
  void hold() { gate_.close(); }
  void release() { gate_.open(); }

  std::optional<std::string> name_of(const platform::IpAddress& address) override {
    const std::string text = platform::ip_address_text(address);
    {
      std::lock_guard lock(mutex_);
      asked_.push_back(text);
      ++running_;
      most_at_once_ = std::max(most_at_once_, running_);
    }
    gate_.pass();
    std::lock_guard lock(mutex_);
    --running_;
    auto name = names_.find(text);
    return name == names_.end() ? std::nullopt : name->second;
  }

  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  std::size_t running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  std::size_t most_at_once() const {
    std::lock_guard lock(mutex_);
    return most_at_once_;
  }

 private:
  mutable std::mutex mutex_;
  CallGate gate_;
  std::map<std::string, std::optional<std::string>> names_;
  std::vector<std::string> asked_;
  std::size_t running_ = 0, most_at_once_ = 0;
};

// Installs a FakeReverseLookup as the process-wide resolver for a scope; lets held lookups go
// when the scope ends.
class ScopedReverseLookup {
 public:
  ScopedReverseLookup() : fake_(std::make_shared<FakeReverseLookup>()) {
    platform::set_reverse_lookup(fake_);
  }
  ~ScopedReverseLookup() {
    fake_->release();
    platform::set_reverse_lookup(nullptr);
  }
  ScopedReverseLookup(const ScopedReverseLookup&) = delete;
  ScopedReverseLookup& operator=(const ScopedReverseLookup&) = delete;

  FakeReverseLookup* operator->() const { return fake_.get(); }

 private:
  std::shared_ptr<FakeReverseLookup> fake_;
};

}  // namespace hx::test
