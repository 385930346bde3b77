/*
 * Gathers the machine's boot security state from a sysfs tree: the Secure Boot variable, the TPM
 * and its version, the presence of a boot event log, and the SHA-256 PCR values.
 * read_firmware_boot works on the root it is given, while machine_firmware_boot passes it the
 * process-wide root that set_firmware_sys_root replaces under a mutex. A value that cannot be read
 * is left out or marked unreadable, and the rest is still gathered.
 */
#include "platform/secure_boot.h"

#include <mutex>

#include <fmt/format.h>

#include "platform/file_read.h"
#include "platform/small_file.h"

namespace hx::platform {
namespace {

namespace fs = std::filesystem;

// The EFI global variable GUID under which the firmware keeps "SecureBoot".
constexpr std::string_view kSecureBootVariable =
    "firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c";
constexpr std::uint32_t kBootPcrs = 8;
// Each of these files holds a few bytes; anything larger is not what the kernel writes.
constexpr std::uint64_t kMaxFirmwareText = 4096;

struct SysRoot {
  std::mutex mutex;
  fs::path root = "/sys";
};

// Allocated on first use and never deleted, so threads still running at process exit can use the
// mutex and path.
SysRoot& sys_root_slot() {
  static auto* slot = new SysRoot();
  return *slot;
}

std::optional<std::string> read_text(const fs::path& file) {
  auto text = read_small_file(file, kMaxFirmwareText);
  if (!text) return std::nullopt;
  return std::move(*text);
}

SecureBootVariable read_variable(const fs::path& file) {
  // Tested before reading, so that a missing variable is told apart from one that exists but
  // cannot be read.
  if (!path_exists(file)) return SecureBootVariable::Absent;
  auto bytes = read_text(file);
  return bytes ? secure_boot_from_variable(*bytes) : SecureBootVariable::Unreadable;
}

std::vector<PcrValue> read_pcrs(const fs::path& tpm) {
  std::vector<PcrValue> values;
  for (std::uint32_t index = 0; index < kBootPcrs; ++index) {
    auto text = read_text(tpm / "pcr-sha256" / std::to_string(index));
    auto digest = text ? pcr_digest_from_text(*text) : std::nullopt;
    // The index travels with the digest because unreadable registers are skipped: if PCR 2 fails,
    // PCR 3 sits at position 2.
    if (digest) values.push_back({index, std::move(*digest)});
  }
  return values;
}

}  // namespace

FirmwareBoot read_firmware_boot(const fs::path& sys_root) {
  FirmwareBoot boot;
  boot.secure_boot = read_variable(sys_root / kSecureBootVariable);
  const fs::path tpm = sys_root / "class/tpm/tpm0";
  boot.tpm_present = path_exists(tpm);
  if (!boot.tpm_present) return boot;
  if (auto major = read_text(tpm / "tpm_version_major"))
    boot.tpm_version = tpm_version_from_major(*major);
  boot.measured_boot = path_exists(sys_root / "kernel/security/tpm0/binary_bios_measurements");
  boot.measurements = read_pcrs(tpm);
  return boot;
}

FirmwareBoot machine_firmware_boot() {
  fs::path root;
  {
    // Held just for the copy, so the file reads that follow do not block set_firmware_sys_root.
    std::lock_guard lock(sys_root_slot().mutex);
    root = sys_root_slot().root;
  }
  return read_firmware_boot(root);
}

void set_firmware_sys_root(fs::path sys_root) {
  std::lock_guard lock(sys_root_slot().mutex);
  sys_root_slot().root = std::move(sys_root);
}

}  // namespace hx::platform
