#pragma once
// Drives the assistant's commands through the real dispatcher against an in-memory credential
// store, from an empty current folder and with no HALVORIX_CONFIG_DIR, and leaves no session and
// no client behind.

#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_credential_store.h"
#include "fakes/scoped_fake.h"
#include "ipc/registry.h"
#include "modules/agent/agent_commands.h"
#include "modules/agent/chat_session.h"
#include "support/dispatch_harness.h"
#include "support/temp_app_data.h"
#include "support/temp_folder.h"

namespace hx::test {

class AgentCommands : public ::testing::Test {
 protected:
  AgentCommands() {
    env_.unset("HALVORIX_CONFIG_DIR");
    agent::clear_agent_session();
    agent::register_agent_commands(registry_);
  }
  ~AgentCommands() override { agent::clear_agent_session(); }

  ipc::Reply call(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.call(command, std::move(args));
  }
  ipc::Json success(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.success(command, std::move(args));
  }
  std::string failure(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.failure(command, std::move(args));
  }

  ScopedFake<FakeCredentialStore> store_;
  TempFolder folder_;
  ScopedCurrentPath here_{folder_.path()};
  ScopedEnv env_;
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

}  // namespace hx::test
