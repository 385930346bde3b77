#pragma once
// A test fixture that drives the scanner's commands through the real dispatcher and leaves no
// scan, and no scan thread, behind.

#include <gtest/gtest.h>

#include <string>

#include "ipc/registry.h"
#include "modules/scanner/scan_state.h"
#include "modules/scanner/scan_thread.h"
#include "modules/scanner/scanner_commands.h"
#include "scanner_test_support.h"
#include "support/process_resets.h"

namespace hx::test {

class ScannerCommands : public ::testing::Test {
 protected:
  ScannerCommands() {
    scanner::reset_scan_state();
    scanner::register_scanner_commands(registry_);
  }
  ~ScannerCommands() override {
    (void)scanner::stop_scan("any");  // false when the test started no scan
    EXPECT_TRUE(scanner::wait_for_scan_threads(std::chrono::seconds(30)));
    scanner::reset_scan_state();
  }

  ipc::Reply call(const std::string& command, ipc::Json args) {
    return harness_.call(command, std::move(args));
  }
  ipc::Json success(const std::string& command, ipc::Json args) {
    return harness_.success(command, std::move(args));
  }
  std::string failure(const std::string& command, ipc::Json args) {
    return harness_.failure(command, std::move(args));
  }
  ipc::Json status(const std::string& scan_id) {
    return success("get_scan_status", {{"scanId", scan_id}});
  }
  ipc::Json results(const std::string& scan_id) {
    return success("get_scan_results", {{"scanId", scan_id}});
  }

  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

}  // namespace hx::test
