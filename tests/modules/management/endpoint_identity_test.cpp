// The endpoint id: worked out from the host name and the machine GUID that reg prints, stored
// once, and answered afresh by get_endpoint_id.

#include "modules/management/endpoint_identity.h"

#include <string>
#include <vector>

#include "management_fixture.h"

namespace hx::test {
namespace {

using platform::ToolFailure;

TEST(MachineGuidOutput, TakesTheThirdWordOfTheFirstQualifyingLine) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {reg_output(kGuid), kGuid},
      // Taken exactly as printed: no change of case, nothing checked about its form.
      {"    MachineGuid    REG_SZ    ABC-Not-A-Guid    extra\n", "ABC-Not-A-Guid"},
      {"MachineGuid\tREG_SZ\tx\r\n", "x"},
      // A line of two words is passed over; a later one is still found.
      {"    MachineGuid    REG_SZ\r\n    MachineGuid    REG_SZ    second\r\n", "second"},
      {"ERROR: MachineGuid\r\n", "no-guid"},
      {"    machineguid    REG_SZ    lower\r\n", "no-guid"},
      {"", "no-guid"},
      {"\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n\r\n", "no-guid"},
  };
  for (const auto& [output, guid] : cases) {
    SCOPED_TRACE(output);
    EXPECT_EQ(management::machine_guid_from_reg_output(output), guid);
  }
}

TEST(EndpointIdOf, IsTheHeadOfTheSha256OfBothTextsJoined) {
  EXPECT_EQ(management::endpoint_id_of("test-host", kGuid), kEndpointId);
  EXPECT_EQ(management::endpoint_id_of("unknown", "no-guid"), "f7c046d23b19e529");
  EXPECT_EQ(management::endpoint_id_of("test-hostno-", "guid"), "ef121a744b6ddc30");
}

class EndpointIdentity : public Management {};

TEST_F(EndpointIdentity, FingerprintFromTheMachineWithItsFallBacks) {
  struct Case {
    std::optional<std::string> host;
    std::optional<std::string> reg_stdout;  // none: reg cannot be started
    std::string id;
  };
  const std::vector<Case> cases{
      {"test-host", reg_output(kGuid), kEndpointId},
      {"other-host", reg_output(kGuid), "d76f50465caa9534"},
      {std::nullopt, std::nullopt, "f7c046d23b19e529"},
      {"test-host", std::nullopt, "ef121a744b6ddc30"},
      {"test-host", "    MachineGuid    REG_SZ\r\n    MachineGuid    REG_SZ    SECOND-guid\r\n",
       "d8edc5a6891cf13b"},
      // A host name that is not UTF-8 enters the digest as the text shown for it.
      {"caf\xff", reg_output(kGuid), "ffa052013576a8ee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    machine_->set_host_name(c.host);
    ScopedFake<FakeToolRunner> tools;
    if (c.reg_stdout)
      tools->on("reg", kRegArgs, *c.reg_stdout);
    else
      tools->fail("reg", kRegArgs, ToolFailure::CannotStart);
    EXPECT_EQ(management::machine_fingerprint(), c.id);
  }
}

TEST_F(EndpointIdentity, StandardErrorAndTheExitCodeOfRegAreNotLookedAt) {
  ScopedFake<FakeToolRunner> tools;
  tools->on("reg", kRegArgs, reg_output(kGuid), 1, "ERROR: something\r\n");
  EXPECT_EQ(management::machine_fingerprint(), kEndpointId);
}

TEST_F(EndpointIdentity, EnsureStoresTheIdOnceAndKeepsWhateverIsStored) {
  EXPECT_EQ(setting("endpoint_id"), std::nullopt);
  EXPECT_EQ(management::ensure_endpoint_id(), kEndpointId);
  EXPECT_EQ(setting("endpoint_id"), kEndpointId);
  machine_->set_host_name("other-host");
  EXPECT_EQ(management::ensure_endpoint_id(), kEndpointId);
  EXPECT_EQ(tools_->count("reg", kRegArgs), 1u);

  set_setting("endpoint_id", "any text at all");
  EXPECT_EQ(management::ensure_endpoint_id(), "any text at all");
  // The command works the id out afresh and leaves the setting alone.
  EXPECT_EQ(success("get_endpoint_id"), "d76f50465caa9534");
  EXPECT_EQ(setting("endpoint_id"), "any text at all");
}

TEST_F(EndpointIdentity, WithoutADatabaseEveryCallWorksTheIdOut) {
  core::reset_database();
  EXPECT_EQ(management::ensure_endpoint_id(), kEndpointId);
  EXPECT_EQ(management::ensure_endpoint_id(), kEndpointId);
  EXPECT_EQ(tools_->count("reg", kRegArgs), 2u);
  const ipc::Json id = success("get_endpoint_id");
  ASSERT_TRUE(id.is_string());
  EXPECT_EQ(id, kEndpointId);
}

}  // namespace
}  // namespace hx::test
