// The Secret Service store where no session bus is known: it says so at once and never launches
// a bus of its own.

#include <gtest/gtest.h>

#include "platform/credential_store.h"
#include "support/temp_app_data.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

TEST(SecretServiceStore, WithoutASessionBusEveryCallIsUnreachable) {
  TempFolder runtime;
  ScopedEnv env;
  env.unset("DBUS_SESSION_BUS_ADDRESS");
  env.set("XDG_RUNTIME_DIR", runtime.path().string());  // holds no "bus" socket
  auto store = platform::system_credential_store();
  const platform::CredentialName name{"com.halvorixsuite.app", "mistral_api_key"};
  const std::string text =
      "Couldn't access platform secure storage: no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is "
      "not set)";
  auto read = store->read(name);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().fault, platform::CredentialFault::Unreachable);
  EXPECT_EQ(read.error().text, text);
  EXPECT_EQ(store->write(name, "k", "c").error().text, text);
  EXPECT_EQ(store->remove(name).error().text, text);
}

}  // namespace
}  // namespace hx::test
