#pragma once
// Drives the management client against a loopback management server: a fresh database, an
// in-memory credential store, a scripted `reg`, a fake machine, the diagnostic lines collected,
// and no heartbeat task left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/settings_store.h"
#include "fakes/fake_credential_store.h"
#include "fakes/fake_management_server.h"
#include "fakes/fake_system_info.h"
#include "fakes/fake_tool_runner.h"
#include "fakes/scoped_fake.h"
#include "ipc/registry.h"
#include "modules/management/management_commands.h"
#include "modules/management/msp_config.h"
#include "modules/management/msp_diagnostics.h"
#include "modules/management/msp_heartbeat.h"
#include "modules/management/msp_http.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"
#include "support/temp_app_data.h"

namespace hx::test {

inline const std::vector<std::string> kRegArgs{"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography",
                                               "/v", "MachineGuid"};
inline constexpr const char* kGuid = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
// SHA-256 of "test-host" followed by kGuid, its first 16 hex digits.
inline constexpr const char* kEndpointId = "4b87aabe698f7dc7";
inline constexpr const char* kKeyTarget = "msp_api_key.com.halvorixsuite.app";
inline constexpr const char* kHeartbeat = "/api/endpoints/heartbeat";
inline constexpr const char* kEvents = "/api/endpoints/events";

// What reg prints for the machine GUID.
inline std::string reg_output(const std::string& guid) {
  return "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n    MachineGuid    REG_SZ"
         "    " +
         guid + "\r\n\r\n";
}

// The failure text of a result, or `otherwise` when it succeeded.
template <class T>
std::string error_text(const std::expected<T, std::string>& result, std::string otherwise = "") {
  return result ? otherwise : result.error();
}

// Diagnostic lines as the client wrote them.
class CollectedLines {
 public:
  void add(management::Channel channel, std::string line) {
    std::lock_guard lock(mutex_);
    (channel == management::Channel::Out ? out_ : err_).push_back(std::move(line));
  }
  std::vector<std::string> out() const {
    std::lock_guard lock(mutex_);
    return out_;
  }
  std::vector<std::string> err() const {
    std::lock_guard lock(mutex_);
    return err_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> out_, err_;
};

class Management : public ::testing::Test {
 protected:
  static constexpr auto kTimeout = std::chrono::seconds(5);

  Management() {
    management::set_line_sink(
        [this](management::Channel channel, std::string line) { lines_.add(channel, line); });
    use_timeouts(kTimeout, kTimeout);
    management::reset_msp_state();
    tools_->on("reg", kRegArgs, reg_output(kGuid));
    management::register_management_commands(registry_);
    app_data_.restart();
  }
  ~Management() override {
    management::stop_msp_heartbeat_loop();
    EXPECT_TRUE(wait_until([] { return management::msp_heartbeat_tasks_alive() == 0; }))
        << "a heartbeat task outlived its test";
    management::reset_msp_state();
    management::set_msp_http_client(nullptr);
    management::set_line_sink(nullptr);
  }

  void use_timeouts(std::chrono::milliseconds health, std::chrono::milliseconds exchange) {
    management::set_msp_http_client(management::make_http_client({health, exchange, {}}));
  }

  // Puts a configuration in place as a configure or the start-up would.
  void configure_state(const std::string& url, const std::string& key = "",
                       std::uint64_t interval = 60) {
    management::msp_state().reset({url, key, interval, true});
  }

  std::optional<std::string> setting(const std::string& key) {
    auto value = core::get_setting(key);
    EXPECT_TRUE(value) << value.error();
    return value ? *value : std::nullopt;
  }
  void set_setting(const std::string& key, const std::string& value) {
    ASSERT_TRUE(core::set_setting(key, value));
  }

  ipc::Reply call(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.call(command, std::move(args));
  }
  ipc::Json success(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.success(command, std::move(args));
  }
  std::string failure(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.failure(command, std::move(args));
  }

  // Polls `done` until it holds; false when it did not hold in time (a hang detector only).
  template <class F>
  static bool wait_until(F done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  TempAppData app_data_;
  ScopedFake<FakeCredentialStore> store_;
  ScopedFake<FakeToolRunner> tools_;
  ScopedSystemInfo machine_;
  CollectedLines lines_;
  FakeManagementServer server_;
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

}  // namespace hx::test
