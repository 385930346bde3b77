// The configuration is read whole or not at all.

#include <gtest/gtest.h>

#include "core/storage/settings_store.h"
#include "service/service_config.h"
#include "support/temp_app_data.h"

namespace hx::service {
namespace {

// Three fields differ from the defaults used below: 5 against 60, 60 against 30 and false against
// true. A parser that fell back to the defaults would therefore not pass for one that read the
// record.
constexpr const char* kCustom =
    R"({"monitoring_interval_secs": 5, "heartbeat_interval_secs": 60, "auto_scan_enabled": false,
        "real_time_protection": true, "network_monitoring": true})";

TEST(ServiceConfigText, ACompleteRecordIsTakenAsItIs) {
  EXPECT_EQ(parse_service_config(kCustom), (ServiceConfig{5, 60, false, true, true}));
}

// Each faulty text still holds some good values that differ from the defaults, so keeping what
// could be read would show. With a monitoring interval of -1, the valid heartbeat interval of 60
// must also go back to 30. The too large value is 2^64, one more than an unsigned 64-bit integer
// can hold.
TEST(ServiceConfigText, AnyFaultGivesEveryFieldItsDefault) {
  const ServiceConfig defaults{60, 30, true, true, true};
  const std::pair<const char*, std::string> cases[] = {
      {"field missing",
       R"({"monitoring_interval_secs": 5, "heartbeat_interval_secs": 60,
           "auto_scan_enabled": false, "network_monitoring": true})"},
      {"quoted boolean",
       R"({"monitoring_interval_secs": 5, "heartbeat_interval_secs": 60,
           "auto_scan_enabled": "true", "real_time_protection": true,
           "network_monitoring": true})"},
      {"negative interval",
       R"({"monitoring_interval_secs": -1, "heartbeat_interval_secs": 60,
           "auto_scan_enabled": false, "real_time_protection": true,
           "network_monitoring": true})"},
      {"fractional interval",
       R"({"monitoring_interval_secs": 1.5, "heartbeat_interval_secs": 60,
           "auto_scan_enabled": false, "real_time_protection": true,
           "network_monitoring": true})"},
      {"trailing text", std::string(kCustom) + " x"},
      {"field twice",
       R"({"monitoring_interval_secs": 5, "monitoring_interval_secs": 6,
           "heartbeat_interval_secs": 60, "auto_scan_enabled": false,
           "real_time_protection": true, "network_monitoring": true})"},
      {"not JSON", "monitoring every 5 s"},
      {"empty", ""},
      {"too large", R"({"monitoring_interval_secs": 18446744073709551616,
                        "heartbeat_interval_secs": 60, "auto_scan_enabled": false,
                        "real_time_protection": true, "network_monitoring": true})"},
  };
  for (const auto& [what, text] : cases) EXPECT_EQ(parse_service_config(text), defaults) << what;
}

TEST(ServiceConfigText, UnknownKeysAndTrailingBlanksAreAccepted) {
  // The newline stands in an ordinary literal joined to the raw one, because inside a raw string
  // \n would be a backslash and a letter, not a blank.
  EXPECT_EQ(parse_service_config(
                R"({"monitoring_interval_secs": 5, "heartbeat_interval_secs": 60,
                    "auto_scan_enabled": false, "real_time_protection": true,
                    "network_monitoring": true, "colour": "blue"}  )"
                "\n"),
            (ServiceConfig{5, 60, false, true, true}));
}

TEST(ServiceConfigSetting, IsReadFromTheDatabase) {
  test::TempAppData app;
  EXPECT_EQ(load_service_config(), ServiceConfig{});  // no database at all
  app.restart();
  EXPECT_EQ(load_service_config(), ServiceConfig{});  // no setting
  // If the write failed, the next load would rightly give the defaults, so the test stops here
  // instead of blaming the load.
  ASSERT_TRUE(core::set_setting("service_config", kCustom));
  EXPECT_EQ(load_service_config(), (ServiceConfig{5, 60, false, true, true}));
}

}  // namespace
}  // namespace hx::service
