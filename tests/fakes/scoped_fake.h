#pragma once
// Installs a fake clock, random source, tool runner or credential store as the process-wide one
// for a scope, and puts the real one back when the scope ends (also when an assertion leaves it
// early).
//
//   hx::test::ScopedFake<hx::test::FixedClock> clock(start);
//   clock->advance(std::chrono::seconds(5));

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/clock.h"
#include "platform/credential_store.h"
#include "platform/random.h"
#include "platform/tool_runner.h"

namespace hx::test {

template <typename Fake>
class ScopedFake {
  static_assert(std::is_base_of_v<platform::Clock, Fake> ||
                    std::is_base_of_v<platform::RandomSource, Fake> ||
                    std::is_base_of_v<platform::ToolRunner, Fake> ||
                    std::is_base_of_v<platform::CredentialStore, Fake>,
                "ScopedFake installs clocks, random sources, tool runners and credential stores");

 public:
  template <typename... Args>
  explicit ScopedFake(Args&&... args) : fake_(std::make_shared<Fake>(std::forward<Args>(args)...)) {
    install(fake_);
  }
  ~ScopedFake() { install(nullptr); }
  ScopedFake(const ScopedFake&) = delete;
  ScopedFake& operator=(const ScopedFake&) = delete;

  Fake& operator*() const { return *fake_; }
  Fake* operator->() const { return fake_.get(); }
  const std::shared_ptr<Fake>& get() const { return fake_; }

 private:
  static void install(std::shared_ptr<Fake> fake) {
    if constexpr (std::is_base_of_v<platform::Clock, Fake>) {
      platform::set_clock(std::move(fake));
    } else if constexpr (std::is_base_of_v<platform::RandomSource, Fake>) {
      platform::set_random_source(std::move(fake));
    } else if constexpr (std::is_base_of_v<platform::ToolRunner, Fake>) {
      platform::set_tool_runner(std::move(fake));
    } else {
      platform::set_credential_store(std::move(fake));
    }
  }

  std::shared_ptr<Fake> fake_;
};

}  // namespace hx::test
