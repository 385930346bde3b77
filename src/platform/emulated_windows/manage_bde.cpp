// `manage-bde -status`: the BitLocker state of each volume from the "bitlocker" area, in
// manage-bde's volume blocks. A fresh machine has one fixed drive, C:, not encrypted:
//
//   {"bitlocker": {"volumes": [{"drive": "C:", "size_gb": 237.84, "percent_encrypted": 100}]}}
//
// Reading the status needs the administrator right; without it manage-bde prints its
// access-denied error. Every other form prints the usage error.

#include <fmt/format.h>

#include "platform/ascii_text.h"
#include "platform/emulated_windows/emulated_tool.h"

namespace hx::platform::emulated_windows {
namespace {

// Goes ahead of every answer, the errors included, and all of them are returned as standard
// output.
constexpr const char* kBanner =
    "BitLocker Drive Encryption: Configuration Tool version 10.0.22621\r\n"
    "Copyright (C) 2013 Microsoft Corporation. All rights reserved.\r\n\r\n";
constexpr const char* kAccessDenied =
    "ERROR: An attempt to access a required resource was denied.\r\n"
    "Check that you have administrative rights on the computer.\r\n";
constexpr const char* kInvalidArgument =
    "ERROR: An invalid command-line argument was specified. Type \"manage-bde -?\" for more "
    "information.\r\n";
// What the tool exits with after an error: 0x80070005 and E_INVALIDARG as signed numbers.
constexpr int kAccessDeniedCode = -2147024891;
// 0x80070057 is 2147942487 unsigned; less 4294967296 it is -2147024809.
constexpr int kInvalidArgumentCode = -2147024809;

// The defaults describe the fresh machine's drive and also fill in whatever a seeded entry leaves
// out.
struct Volume {
  std::string drive = "C:";
  double size_gb = 237.84;
  double percent = 0;
};

// A missing or malformed list yields the one default volume, while an empty array is taken at its
// word and yields none.
std::vector<Volume> volumes_of(const StateDocument& document) {
  const auto area = document.find("bitlocker");
  if (area == document.end() || !area->is_object() || !area->contains("volumes") ||
      !(*area)["volumes"].is_array())
    return {Volume{}};
  std::vector<Volume> volumes;
  for (const auto& entry : (*area)["volumes"]) {
    // Entries that are not objects are skipped, but an empty object still counts and becomes the
    // default C: volume.
    if (!entry.is_object()) continue;
    Volume volume;
    if (entry.contains("drive") && entry["drive"].is_string()) volume.drive = entry["drive"];
    if (entry.contains("size_gb") && entry["size_gb"].is_number())
      volume.size_gb = entry["size_gb"];
    // The clamp turns 120 into 100 and -5 into 0, so an out-of-range seed still meets the exact
    // comparisons in volume_block.
    if (entry.contains("percent_encrypted") && entry["percent_encrypted"].is_number())
      volume.percent = std::clamp(entry["percent_encrypted"].get<double>(), 0.0, 100.0);
    volumes.push_back(std::move(volume));
  }
  return volumes;
}

std::string volume_block(const Volume& volume) {
  // Exact comparison works here because 0 and 100 have exact floating-point values. Anything
  // between them is in progress: 42.5 prints version 2.0 and XTS-AES 128 with protection off,
  // since protection is on only at 100.
  const bool none = volume.percent == 0;
  const bool full = volume.percent == 100;
  const char* conversion = none   ? "Fully Decrypted"
                           : full ? "Fully Encrypted"
                                  : "Encryption in Progress";
  std::string block = fmt::format(
      "Volume {} []\r\n[{}]\r\n\r\n"
      "    Size:                 {:.2f} GB\r\n"
      "    BitLocker Version:    {}\r\n"
      "    Conversion Status:    {}\r\n"
      "    Percentage Encrypted: {:.1f}%\r\n"
      "    Encryption Method:    {}\r\n"
      "    Protection Status:    {}\r\n"
      "    Lock Status:          Unlocked\r\n"
      "    Identification Field: {}\r\n",
      volume.drive, equal_ignoring_ascii_case(volume.drive, "C:") ? "OS Volume" : "Data Volume",
      volume.size_gb, none ? "None" : "2.0", conversion, volume.percent,
      none ? "None" : "XTS-AES 128", full ? "Protection On" : "Protection Off",
      none ? "None" : "Unknown");
  // Both forms end in a blank line, which separates this block from the next volume's.
  block += none ? "    Key Protectors:       None Found\r\n\r\n"
                : "    Key Protectors:\r\n        TPM\r\n        Numerical Password\r\n\r\n";
  return block;
}

class ManageBdeTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "manage-bde"; }

  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    const auto& args = request.args;
    // The command line is judged before the state is read, so a wrong form gets the usage error
    // whatever the rights are and even when the state cannot be read.
    if (args.size() != 1 || !(equal_ignoring_ascii_case(args[0], "-status") ||
                              equal_ignoring_ascii_case(args[0], "/status")))
      return ToolOutput{kInvalidArgumentCode, std::string(kBanner) + kInvalidArgument, ""};
    auto document = state.read();
    // An unreadable state is reported as a tool that could not start, not as output with an exit
    // code.
    if (!document) return std::unexpected(ToolError{ToolFailure::CannotStart, document.error()});
    // A state without the flag counts as not elevated.
    if (!document->value("elevated", false))
      return ToolOutput{kAccessDeniedCode, std::string(kBanner) + kAccessDenied, ""};
    std::string out = std::string(kBanner) +
                      "Disk volumes that can be protected with\r\nBitLocker Drive Encryption:\r\n";
    // With an empty volume list only the banner and the heading are printed, and the exit code is
    // still 0.
    for (const auto& volume : volumes_of(*document)) out += volume_block(volume);
    return ToolOutput{0, out, ""};
  }
};

}  // namespace

std::unique_ptr<EmulatedTool> make_manage_bde_tool() {
  return std::make_unique<ManageBdeTool>();
}

}  // namespace hx::platform::emulated_windows
