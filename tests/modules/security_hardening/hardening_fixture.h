#pragma once
// The hardening commands and the module switches through the real dispatcher, on a fresh store
// and a clock that stands still.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/state/state_commands.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/registry.h"
#include "modules/security_hardening/hardening_store.h"
#include "modules/security_hardening/security_hardening_commands.h"
#include "platform/time_text.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"

namespace hx::test {

// 2026-03-01T09:00:00Z
inline constexpr platform::SystemTime kHardeningStart{std::chrono::seconds(1'772'355'600)};

class Hardening : public ::testing::Test {
 protected:
  Hardening() : clock_(kHardeningStart) {
    core::reset_app_state();
    security_hardening::reset_hardening_store();
    core::register_state_commands(registry_);
    security_hardening::register_security_hardening_commands(registry_);
  }
  ~Hardening() override {
    security_hardening::reset_hardening_store();
    core::reset_app_state();
  }

  ipc::Json success(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.success(command, std::move(args));
  }
  std::string failure(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.failure(command, std::move(args));
  }
  ipc::Json events(ipc::Json args = ipc::Json::object()) {
    return success("get_security_events", std::move(args));
  }
  // The stored contents, for tests that tamper with them.
  template <class F>
  auto with_store(F&& work) {
    return security_hardening::hardening_store().with(std::forward<F>(work));
  }

  ScopedFake<FixedClock> clock_;
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

}  // namespace hx::test
