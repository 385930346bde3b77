#pragma once
// The isolation commands through the real dispatcher, over a fresh store, with a clock that stands
// still until a test moves it, and APPDATA pointing at an empty folder of the test's own.

#include <gtest/gtest.h>

#include <string>

#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/registry.h"
#include "modules/isolation/isolation_commands.h"
#include "platform/time_text.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"
#include "support/temp_app_data.h"

namespace hx::test {

inline constexpr const char* kIsolationStart = "2026-05-04T10:00:00Z";

class Isolation : public ::testing::Test {
 protected:
  Isolation() : clock_(platform::parse_rfc3339(kIsolationStart).value()) {
    isolation::reset_isolation_store();
    isolation::register_isolation_commands(registry_);
  }
  ~Isolation() override { isolation::reset_isolation_store(); }

  ipc::Json success(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.success(command, std::move(args));
  }
  std::string failure(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.failure(command, std::move(args));
  }
  std::string new_sandbox(const std::string& name = "box",
                          const std::string& profile = "web-browsing") {
    return success("create_sandbox", {{"name", name}, {"profileId", profile}}).get<std::string>();
  }
  std::string new_container(const std::string& name = "web", const std::string& image = "nginx") {
    return success("create_container",
                   {{"name", name}, {"image", image}, {"profileId", "web-browsing"}})
        .get<std::string>();
  }
  // Every list the store answers, to show that a failed command changed nothing.
  ipc::Json everything() {
    return {{"sandboxes", success("get_sandboxes")},
            {"containers", success("get_containers")},
            {"processes", success("get_running_processes")},
            {"events", success("get_isolation_events", {{"limit", 1000}})},
            {"profiles", success("get_isolation_profiles")}};
  }

  ScopedFake<FixedClock> clock_;
  TempAppData app_data_;
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

}  // namespace hx::test
