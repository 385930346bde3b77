#pragma once
// The history commands through the real dispatcher, with the tools answered by a script and the
// history emptied before and after each test, so each test sees its own first import.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/fake_tool_runner.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/registry.h"
#include "modules/history/history_commands.h"
#include "modules/history/security_log_import.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"
#include "support/temp_folder.h"

namespace hx::test {

// A tool output written from Windows's own, in tests/fixtures/history/.
std::string history_fixture(const std::string& name);

// 2024-05-01T12:00:00Z.
platform::SystemTime history_noon();

class HistoryCommands : public ::testing::Test {
 protected:
  HistoryCommands() {
    history::reset_threat_history();
    history::register_history_commands(registry_);
  }
  ~HistoryCommands() override { history::reset_threat_history(); }

  void wevtutil_answers(std::string output, int exit_code = 0) {
    runner_->on("wevtutil", history::security_log_query_args(), std::move(output), exit_code);
  }

  ipc::Json success(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.success(command, std::move(args));
  }
  std::string failure(const std::string& command, ipc::Json args) {
    return harness_.failure(command, std::move(args));
  }

  ScopedFake<FakeToolRunner> runner_;
  ScopedFake<FixedClock> clock_{history_noon()};
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

}  // namespace hx::test
