#pragma once
// The VPN's commands through the real dispatcher, on a fresh process's state: a database in a
// temporary APPDATA, the emulated Windows host beside it (WireGuard not installed, not
// elevated), a private temporary folder, and the three IP-echo services pointed at loopback
// fakes.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "core/storage/settings_store.h"
#include "fakes/ip_echo_service.h"
#include "ipc/registry.h"
#include "modules/vpn/vpn_commands.h"
#include "platform/emulated_windows/host.h"
#include "platform/windows_path.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"
#include "support/temp_app_data.h"
#include "support/temp_folder.h"

namespace hx::test {

class VpnCommands : public ::testing::Test {
 protected:
  VpnCommands() {
    EXPECT_EQ(app_data_.restart().find("open failed"), std::string::npos);
    app_data_.env().set("TEMP", temp_.path().string());
    std::ostringstream notes;
    platform::emulated_windows::install_emulated_windows_host(windows_folder(), notes);
    vpn::reset_vpn_state();
    vpn::register_vpn_commands(registry_);
    point_services_at(services_[0].base(), services_[1].base(), services_[2].base());
  }
  ~VpnCommands() override {
    platform::set_tool_runner(nullptr);
    platform::set_drive_c_folder("/nonexistent/drive_c");
    vpn::reset_vpn_state();
  }

  std::filesystem::path windows_folder() const { return app_data_.folder() / "Halvorix"; }
  std::filesystem::path drive_c() const {
    return platform::drive_c_beside(platform::emulated_windows::state_file_in(windows_folder()));
  }
  platform::emulated_windows::EmulatedState windows_state() const {
    return platform::emulated_windows::EmulatedState(
        platform::emulated_windows::state_file_in(windows_folder()));
  }
  std::filesystem::path config_folder() const { return temp_.path() / "halvorix_vpn"; }

  void point_services_at(const std::string& first, const std::string& second,
                         const std::string& third) {
    ASSERT_TRUE(core::set_setting("ip_lookup_service_1", first));
    ASSERT_TRUE(core::set_setting("ip_lookup_service_2", second));
    ASSERT_TRUE(core::set_setting("ip_lookup_service_3", third));
  }
  // The first service answers every lookup with `ip`.
  void public_ip_is(const std::string& ip) {
    services_[0].answer("/", {R"({"ip":")" + ip + R"("})"});
  }

  // WireGuard for Windows installed in `folder` of drive C:, wg.exe beside wireguard.exe.
  void install_wireguard(const std::string& folder = "Program Files") {
    write_file(drive_c() / folder / "WireGuard" / "wireguard.exe", "");
    write_file(drive_c() / folder / "WireGuard" / "wg.exe", "");
  }
  void set_elevated(bool elevated) { ASSERT_TRUE(windows_state().set_elevated(elevated)); }
  void set_unstartable(const std::string& tool) {
    ASSERT_TRUE(windows_state().set_unstartable(tool, true));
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

  TempAppData app_data_;
  TempFolder temp_;
  FakeIpEchoService services_[3];
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

}  // namespace hx::test
