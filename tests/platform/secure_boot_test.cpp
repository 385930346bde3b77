// The firmware's secure-boot variable and the TPM's files, read from fixture trees that stand for
// /sys.

#include "platform/secure_boot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using platform::SecureBootVariable;

// The path is relative on purpose: appending an absolute path with the / operator would discard
// the temporary root.
const fs::path kVariable = "firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c";

// An efivarfs file holds four attribute bytes and then the variable's data, here one byte. The
// explicit length is needed because the text would otherwise end at the first NUL.
std::string variable(char value) {
  return std::string("\x06\x00\x00\x00", 4) + value;
}

// Only a file of exactly five bytes ending in 0 or 1 gives an answer. One byte is too short, six
// are too long, and a value of 2 is unreadable, whereas a missing file counts as absent.
TEST(SecureBoot, TheVariableSaysEnabledDisabledOrNothingReadable) {
  const std::pair<std::optional<std::string>, SecureBootVariable> cases[] = {
      {variable(1), SecureBootVariable::Enabled},
      {variable(0), SecureBootVariable::Disabled},
      {variable(2), SecureBootVariable::Unreadable},
      {std::string("\x01", 1), SecureBootVariable::Unreadable},
      {variable(1) + "x", SecureBootVariable::Unreadable},
      {std::nullopt, SecureBootVariable::Absent},
  };
  for (const auto& [content, expected] : cases) {
    // A new root for each row keeps the previous row's variable from being seen in the absent
    // case.
    TempFolder sys;
    if (content) write_file(sys.path() / kVariable, *content);
    const auto boot = platform::read_firmware_boot(sys.path());
    EXPECT_EQ(boot.secure_boot, expected) << (content ? content->size() : 0);
    EXPECT_FALSE(boot.tpm_present);
    EXPECT_TRUE(boot.measurements.empty());
  }
}

TEST(SecureBoot, ATpmTwoWithItsEventLogAndPcrs) {
  TempFolder sys;
  const fs::path tpm = sys.path() / "class/tpm/tpm0";
  write_file(tpm / "tpm_version_major", "2\n");
  write_file(tpm / "pcr-sha256" / "0",
             "3D458CFE55CC03EA1F443F1562BEEC8DF51C75E14A9FCF9A7234A13F198E7969\n");
  // This digest has no line end while the one for PCR 0 has, and both must be accepted.
  write_file(tpm / "pcr-sha256" / "7",
             "65CAF8DD1E0EA7A6347B635D2B379C93B9A1351EDC2AFC3ECDA700E534EB3068");
  write_file(tpm / "pcr-sha256" / "4", "not hex");
  // The content is no real event log, yet measured_boot is expected to be true, so the result does
  // not depend on parsing it.
  write_file(sys.path() / "kernel/security/tpm0/binary_bios_measurements", "log");
  const auto boot = platform::read_firmware_boot(sys.path());
  EXPECT_TRUE(boot.tpm_present);
  EXPECT_EQ(boot.tpm_version, "2.0");
  EXPECT_TRUE(boot.measured_boot);
  // Stops the test before the indexing below. The unreadable PCR 4 leaves no gap, so PCR 7 comes
  // second.
  ASSERT_EQ(boot.measurements.size(), 2u) << "unreadable and missing PCRs are left out";
  EXPECT_EQ(boot.measurements[0].index, 0u);
  EXPECT_EQ(boot.measurements[1].index, 7u);
  EXPECT_EQ(boot.measurements[1].digest,
            "65CAF8DD1E0EA7A6347B635D2B379C93B9A1351EDC2AFC3ECDA700E534EB3068");
}

// Major version 1 maps to "1.2" and 2 to "2.0"; the text "22" must not match on its first digit.
TEST(SecureBoot, TpmVersionTexts) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"2\n", "2.0"}, {"1", "1.2"}, {"3", std::nullopt}, {"", std::nullopt}, {"22", std::nullopt}};
  for (const auto& [text, version] : cases)
    EXPECT_EQ(platform::tpm_version_from_major(text), version) << text;
}

}  // namespace
}  // namespace hx::test
