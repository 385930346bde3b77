#pragma once
// The management console's commands through the real dispatcher, over a fresh store and a clock
// that stands still until a test moves it.

#include <gtest/gtest.h>

#include <string>

#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/registry.h"
#include "modules/management/management_commands.h"
#include "platform/time_text.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"
#include "support/temp_app_data.h"

namespace hx::test {

// The instant every console test starts at.
inline const platform::SystemTime kConsoleStart =
    platform::parse_rfc3339("2026-05-01T08:00:00Z").value();

// The configuration the page registers an instance with.
inline ipc::Json default_instance_config() {
  return ipc::Json::parse(R"({"auto_update":false,"monitoring_enabled":true,
    "alert_thresholds":{"cpu_usage":90,"memory_usage":90,"disk_usage":90,"threat_score":70},
    "compliance_settings":{"gdpr_enabled":false,"hipaa_enabled":false,"pci_dss_enabled":false,
    "auto_reporting":false}})");
}

class Console : public ::testing::Test {
 protected:
  Console() : clock_(kConsoleStart) {
    management::reset_console_store();
    management::register_management_commands(registry_);
  }
  ~Console() override { management::reset_console_store(); }

  ipc::Json success(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.success(command, std::move(args));
  }
  std::string failure(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.failure(command, std::move(args));
  }
  std::string add_user(const std::string& name, const std::string& email,
                       const std::string& role = "Analyst") {
    return success("create_user", {{"username", name}, {"email", email}, {"role", role}});
  }
  std::string add_instance(const std::string& name, ipc::Json config = default_instance_config()) {
    return success("register_instance",
                   {{"name", name}, {"endpoint", "https://" + name + ":8443"}, {"config", config}});
  }

  ScopedFake<FixedClock> clock_;
  TempAppData app_data_;
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

}  // namespace hx::test
