#pragma once
// The tamper commands through the real dispatcher on a fresh store, with a clock that stands
// still, drive C: in a folder of the test's own and a firmware tree (an empty one unless the
// test fills it).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/registry.h"
#include "modules/tamper_detection/tamper_detection_commands.h"
#include "platform/secure_boot.h"
#include "platform/time_text.h"
#include "platform/windows_path.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"
#include "support/temp_folder.h"

namespace hx::test {

class Tamper : public ::testing::Test {
 protected:
  Tamper() : clock_(*platform::parse_rfc3339("2026-12-17T10:00:00Z")) {
    tamper_detection::reset_tamper_store();
    std::filesystem::create_directories(drive_c());
    std::filesystem::create_directories(sys_root());
    platform::set_drive_c_folder(drive_c());
    platform::set_firmware_sys_root(sys_root());
    tamper_detection::register_tamper_detection_commands(registry_);
  }
  ~Tamper() override {
    tamper_detection::reset_tamper_store();
    platform::set_firmware_sys_root("/sys");
  }

  std::filesystem::path drive_c() const { return temp_.path() / "drive_c"; }
  std::filesystem::path sys_root() const { return temp_.path() / "sys"; }

  ipc::Json success(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.success(command, std::move(args));
  }
  std::string failure(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.failure(command, std::move(args));
  }
  ipc::Json check(const std::string& id) {
    for (auto& c : success("get_integrity_checks"))
      if (c["id"] == id) return c;
    ADD_FAILURE() << "no check " << id;
    return {};
  }
  std::string run(const std::string& id) {
    return success("run_integrity_check", {{"checkId", id}}).get<std::string>();
  }

  TempFolder temp_;
  ScopedFake<FixedClock> clock_;
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

}  // namespace hx::test
