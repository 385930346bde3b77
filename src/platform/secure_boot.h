#pragma once
// What the firmware and the TPM say about the boot: secure boot's state from the firmware's own
// variable, the TPM's presence and version, and the TPM's boot measurements (PCRs 0 to 7).
// Linux reads them under sysfs; nothing is asked of a Windows tool.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hx::platform {

enum class SecureBootVariable {
  Absent,      // the firmware keeps no such variable (no UEFI, or not shown)
  Enabled,     // the variable's value is 1
  Disabled,    // its value is 0
  Unreadable,  // it exists, but its content is not the 4 attribute bytes and 1 value byte
};

struct PcrValue {
  std::uint32_t index = 0;
  std::string digest;  // the SHA-256 bank's value as the kernel writes it, upper-case hex
};

struct FirmwareBoot {
  SecureBootVariable secure_boot = SecureBootVariable::Absent;
  bool tpm_present = false;
  std::optional<std::string> tpm_version;  // "2.0" or "1.2"
  bool measured_boot = false;              // the TPM holds the firmware's event log
  std::vector<PcrValue> measurements;      // PCRs 0 to 7 that could be read, in order
};

// The secure-boot variable's content (4 attribute bytes, then the value byte).
SecureBootVariable secure_boot_from_variable(std::string_view bytes);
// The text of tpm_version_major: "2" is "2.0", "1" is "1.2"; none for anything else.
std::optional<std::string> tpm_version_from_major(std::string_view text);
// A PCR file's text: the digest's hex digits, white space around them allowed; none otherwise.
std::optional<std::string> pcr_digest_from_text(std::string_view text);

// Reads everything above under `sys_root`, the folder that stands for /sys.
FirmwareBoot read_firmware_boot(const std::filesystem::path& sys_root);

// The machine's answer: under /sys unless a test pointed the process elsewhere.
FirmwareBoot machine_firmware_boot();
void set_firmware_sys_root(std::filesystem::path sys_root);

}  // namespace hx::platform
