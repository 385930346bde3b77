#pragma once
// The flagship commands through the real dispatcher, with the Windows tools answered by the
// emulated host from a state file of the test's own, APPDATA and LOCALAPPDATA in fresh folders,
// and no audit entry or verified pack left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ipc/registry.h"
#include "platform/emulated_windows/host.h"
#include "support/dispatch_harness.h"
#include "support/temp_app_data.h"
#include "support/temp_folder.h"

namespace hx::test {

class FlagshipCommands : public ::testing::Test {
 protected:
  FlagshipCommands();
  ~FlagshipCommands() override;

  ipc::Json success(const std::string& command, ipc::Json args = ipc::Json::object());
  std::string failure(const std::string& command, ipc::Json args = ipc::Json::object());
  platform::emulated_windows::EmulatedState& state() { return host_->state(); }
  // The folder the response actions quarantine into.
  std::filesystem::path quarantine() const;
  const std::filesystem::path& local_app_data() const { return local_.path(); }
  // The firewall rules the emulated netsh lists.
  std::string firewall_rules();

  TempAppData app_data_;
  TempFolder state_folder_;
  TempFolder local_;
  std::shared_ptr<platform::emulated_windows::EmulatedWindowsHost> host_;
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

}  // namespace hx::test
