// The start-up resume of the heartbeat from the stored configuration.

#include "modules/management/msp_startup.h"

#include <sstream>
#include <string>
#include <vector>

#include "management_fixture.h"

namespace hx::test {
namespace {

using ipc::Json;
using management::msp_heartbeat_started;

// Stores a text under msp_config, runs the start-up resume and checks whether a heartbeat starts,
// which API key it carries and what is left in the setting. The resume reads the setting and the
// credential store, and what it has to say comes back from resume() as text, so an empty string
// means silence. The heartbeat is sent by a background task, so a test waits for the server to
// receive it before reading the request.
class MspStartup : public Management {
 protected:
  std::string stored(const std::string& key, bool enabled = true,
                     const std::string& interval = "60") {
    // Tests compare the setting as text, so the field order and the missing spaces here must equal
    // what the resume writes back after moving a key. The interval goes in unquoted, which lets a
    // case pass -1, 60.0 or a quoted "60".
    return R"({"server_url":")" + server_.url() + R"(","api_key":")" + key +
           R"(","heartbeat_interval_secs":)" + interval + R"(,"enabled":)" +
           (enabled ? "true" : "false") + "}";
  }
  std::string resume() {
    std::ostringstream warnings;
    management::resume_msp_heartbeat(warnings);
    return warnings.str();
  }
};

TEST_F(MspStartup, AnEnabledStoredConfigurationResumesWithTheStoredKey) {
  store_->put_raw(kKeyTarget, "kept-key");
  // The key in the setting is empty, so the one the server receives can only come from the
  // credential store.
  set_setting("msp_config", stored(""));
  EXPECT_EQ(resume(), "");
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 1));
  EXPECT_EQ(Json::parse(server_.requests_to(kHeartbeat)[0].body)["api_key"], "kept-key");
  EXPECT_TRUE(msp_heartbeat_started());
  EXPECT_EQ(success("get_msp_status")["configured"], true);
  // Resuming again starts no second task.
  EXPECT_EQ(resume(), "");
  EXPECT_EQ(management::msp_heartbeat_tasks_alive(), 1u);
  // The resume goes straight to the heartbeat, without first probing the server.
  EXPECT_EQ(server_.count("/health"), 0u);
}

TEST_F(MspStartup, AnythingElseStartsNothingAndSaysNothing) {
  const std::string url = server_.url();
  // Apart from the empty and the disabled setting, each text bends the expected shape: a field
  // missing or given twice, a wrong type such as 60.0 or 1 for true, or text after the closing
  // brace. One such flaw makes the resume ignore the whole setting.
  const std::vector<std::string> cases{
      "",
      stored("", false),
      R"({"server_url":"","api_key":"","heartbeat_interval_secs":60,"enabled":true})",
      R"({"server_url":")" + url + R"(","heartbeat_interval_secs":60,"enabled":true})",
      R"({"server_url":")" + url + R"(","api_key":"","enabled":true})",
      R"({"server_url":")" + url + R"(","api_key":"","heartbeat_interval_secs":60})",
      R"({"server_url":")" + url +
          R"(","server_url":"x","api_key":"","heartbeat_interval_secs":60,"enabled":true})",
      stored("", true, R"("60")"),
      stored("", true, "-1"),
      stored("", true, "60.0"),
      R"({"server_url":")" + url +
          R"(","api_key":null,"heartbeat_interval_secs":60,"enabled":true})",
      R"({"server_url":")" + url + R"(","api_key":"","heartbeat_interval_secs":60,"enabled":1})",
      stored("") + " x",
      stored("") + stored(""),
      R"([")" + url + R"(","",60,true])",
      "null",
      "not json",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    set_setting("msp_config", text);
    EXPECT_EQ(resume(), "");
    EXPECT_FALSE(msp_heartbeat_started());
    // An unusable setting is left as it was, not repaired or cleared.
    EXPECT_EQ(setting("msp_config"), text);
  }
  EXPECT_EQ(success("get_msp_status")["configured"], false);
  EXPECT_EQ(server_.requests().size(), 0u);
  EXPECT_EQ(lines_.out(), std::vector<std::string>{});
  EXPECT_EQ(lines_.err(), std::vector<std::string>{});
}

TEST_F(MspStartup, NoSettingOrNoDatabaseStartsNothing) {
  EXPECT_EQ(resume(), "");
  core::reset_database();
  EXPECT_EQ(resume(), "");
  EXPECT_FALSE(msp_heartbeat_started());
}

TEST_F(MspStartup, AKeyKeptInTheSettingMovesToTheCredentialStore) {
  // 3600 differs from the helper's default of 60, so the comparison below also shows that the
  // rewrite keeps the interval.
  set_setting("msp_config", stored("legacy-key", true, "3600"));
  EXPECT_EQ(resume(), "");
  EXPECT_EQ(store_->raw(kKeyTarget), "legacy-key");
  EXPECT_EQ(setting("msp_config"), stored("", true, "3600"));
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 1));
  EXPECT_EQ(Json::parse(server_.requests_to(kHeartbeat)[0].body)["api_key"], "legacy-key");
}

TEST_F(MspStartup, AKeyKeptInADisabledSettingMovesTooAndStartsNothing) {
  set_setting("msp_config", stored("legacy-key", false));
  EXPECT_EQ(resume(), "");
  EXPECT_EQ(store_->raw(kKeyTarget), "legacy-key");
  // Only the key is blanked; enabled stays false.
  EXPECT_EQ(setting("msp_config"), stored("", false));
  EXPECT_FALSE(msp_heartbeat_started());
}

TEST_F(MspStartup, AKeyThatCannotMoveStaysInUseAndTheSettingUnchanged) {
  // With the store failing, blanking the setting would lose the only copy of the key, so it stays
  // there and the heartbeat uses it from there.
  store_->fail_with(platform::credential_unreachable("locked"));
  set_setting("msp_config", stored("legacy-key", true, "3600"));
  EXPECT_EQ(resume(),
            "Warning: the management server's API key stays in the settings: Couldn't access "
            "platform secure storage: locked\n");
  EXPECT_EQ(setting("msp_config"), stored("legacy-key", true, "3600"));
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 1));
  EXPECT_EQ(Json::parse(server_.requests_to(kHeartbeat)[0].body)["api_key"], "legacy-key");
}

}  // namespace
}  // namespace hx::test
