// The secure-boot record comes from the firmware tree read once when the store is created.

#include "support/temp_folder.h"
#include "tamper_fixture.h"

namespace hx::test {
namespace {

// The store is created by the first command and not by the fixture, so the firmware files have to
// be written before it. Later edits show only after a reset.
TEST_F(Tamper, TheFirmwaresAnswerIsTheSecureBootRecordAndStaysAsCreated) {
  // The length 5 is passed because the data holds zero bytes, at which a plain C string would end.
  // The last byte is the setting: 1 reads as Enabled and 0, further down, as Disabled.
  write_file(sys_root() / "firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c",
             std::string("\x06\x00\x00\x00\x01", 5));
  write_file(sys_root() / "class/tpm/tpm0/tpm_version_major", "2\n");
  write_file(sys_root() / "class/tpm/tpm0/pcr-sha256/7", "AB12\n");
  auto boot = success("get_secure_boot_status");
  EXPECT_EQ(boot.dump(),
            R"({"enabled":true,"secure_boot_supported":true,"measured_boot":false,)"
            R"("tpm_present":true,"tpm_version":"2.0","boot_measurements":[{"pcr_index":7,)"
            R"("measurement":"AB12","description":"Secure Boot policy",)"
            R"("timestamp":"2026-12-17T10:00:00Z"}],)"
            R"("last_verification":"2026-12-17T10:00:00Z","status":"Enabled"})");
  EXPECT_EQ(success("get_tamper_detection_dashboard")["secure_boot_enabled"], true);

  write_file(sys_root() / "firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c",
             std::string("\x06\x00\x00\x00\x00", 5));
  EXPECT_EQ(success("get_secure_boot_status"), boot) << "read once, at creation";
  tamper_detection::reset_tamper_store();
  EXPECT_EQ(success("get_secure_boot_status")["status"], "Disabled");
  // A variable with malformed content still proves that the firmware supports secure boot, so
  // supported stays true while the status is Unknown and enabled falls back to false.
  write_file(sys_root() / "firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c",
             "bad");
  tamper_detection::reset_tamper_store();
  boot = success("get_secure_boot_status");
  EXPECT_EQ(boot["status"], "Unknown");
  EXPECT_EQ(boot["secure_boot_supported"], true);
  EXPECT_EQ(boot["enabled"], false);
}

}  // namespace
}  // namespace hx::test
