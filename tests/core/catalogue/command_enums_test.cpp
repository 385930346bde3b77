// Every enumeration a command accepts reads and writes its exact variant spellings.

#include <gtest/gtest.h>

#include "core/catalogue/command_enums.h"
#include "ipc/decode.h"
#include "ipc/encode.h"

namespace {

using hx::ipc::Json;

template <class E>
void expect_spellings(const std::vector<std::string>& spellings) {
  SCOPED_TRACE(std::string(hx::ipc::enum_table<E>.name));
  ASSERT_EQ(hx::ipc::enum_table<E>.variants.size(), spellings.size());
  std::string listed;
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    auto read = hx::ipc::decode<E>(Json(spellings[i]));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(static_cast<std::size_t>(*read), i) << "declared order";
    EXPECT_EQ(hx::ipc::encode(*read), Json(spellings[i]));
    listed += (i ? ", `" : "`") + spellings[i] + "`";
  }
  auto refused = hx::ipc::decode<E>(Json("NoSuchVariant"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "unknown variant `NoSuchVariant`, expected one of " + listed);
}

TEST(CommandEnumerations, ReadAndWriteTheirExactSpellings) {
  using namespace hx::core;
  expect_spellings<Role>({"Admin", "Manager", "Analyst", "Auditor", "ReadOnly"});
  expect_spellings<AlertLevel>({"Info", "Warning", "Error", "Critical"});
  expect_spellings<InstanceStatus>({"Online", "Offline", "Maintenance", "Error"});
  expect_spellings<BreachStatus>({"Investigating", "Contained", "Resolved", "Closed"});
  expect_spellings<Severity>({"Low", "Medium", "High", "Critical"});
  expect_spellings<ComplianceFramework>({"Gdpr", "Hipaa", "Pcidds", "SoX", "Other"});
  expect_spellings<SubjectRequestType>(
      {"Access", "Rectification", "Erasure", "Restriction", "Portability", "Objection"});
  expect_spellings<MemoryViolationType>({"BufferOverflow", "UseAfterFree", "DoubleFree",
                                         "InvalidAccess", "HeapCorruption", "StackCorruption"});
  expect_spellings<ConsentType>(
      {"Marketing", "Analytics", "Processing", "Profiling", "ThirdPartySharing"});
  expect_spellings<LogLevel>({"Debug", "Info", "Warning", "Error", "Critical"});
  expect_spellings<PluginCategory>({"scanner", "firewall", "encryption", "network_monitor",
                                    "vulnerability_scanner", "threat_intelligence",
                                    "data_protection", "authentication", "reporting", "integration",
                                    "other"});
  expect_spellings<PluginPermission>({"file_system_read", "file_system_write", "network_access",
                                      "system_info", "process_list", "registry_access",
                                      "admin_privileges", "notification_send", "settings_modify"});
  expect_spellings<DataCategory>(
      {"Personal", "Sensitive", "Health", "Financial", "Contact", "Behavioral", "Technical"});
  expect_spellings<DataSensitivity>({"Public", "Internal", "Confidential", "Restricted"});
}

TEST(CommandEnumerations, AcceptTheSingleKeyObjectForm) {
  auto level = hx::ipc::decode<hx::core::LogLevel>(Json::parse(R"({"Warning": null})"));
  ASSERT_TRUE(level);
  EXPECT_EQ(*level, hx::core::LogLevel::Warning);
  auto wrong = hx::ipc::decode<hx::core::PluginCategory>(Json::parse(R"({"Scanner": null})"));
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().starts_with("unknown variant `Scanner`, expected one of `scanner`"));
}

}  // namespace
