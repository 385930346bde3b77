#pragma once
// The compliance commands over a fresh database file, through the real dispatcher, with a clock
// that stands still; restart() ends the "process" and loads the store from the file again.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/registry.h"
#include "modules/compliance/compliance_commands.h"
#include "platform/time_text.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"
#include "support/temp_app_data.h"

namespace hx::test {

// An RFC 3339 text as an instant.
inline platform::SystemTime at(const std::string& text) {
  auto parsed = platform::parse_rfc3339(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(platform::SystemTime{});
}

class Compliance : public ::testing::Test {
 protected:
  Compliance() : clock_(at("2026-03-01T09:00:00Z")) {
    compliance::reset_compliance_store();
    app_data_.restart();
    compliance::register_compliance_commands(registry_);
  }
  ~Compliance() override { compliance::reset_compliance_store(); }

  ipc::Json success(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.success(command, std::move(args));
  }
  std::string failure(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.failure(command, std::move(args));
  }
  // A new process over the same file: the store is loaded on its first use. Answers what the
  // loading wrote on standard error.
  std::string restart() {
    compliance::reset_compliance_store();
    app_data_.restart();
    std::ostringstream err;
    auto* saved = std::cerr.rdbuf(err.rdbuf());
    success("get_compliance_dashboard");
    std::cerr.rdbuf(saved);
    return err.str();
  }

  ScopedFake<FixedClock> clock_;
  TempAppData app_data_;
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

}  // namespace hx::test
