#pragma once
// What a response action may be pointed at. Each check runs before any tool starts or any file
// moves; a refusal names its reason, and the action then fails (or is not feasible) with it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_move.h"

namespace hx::flagship {

// "Refused: " and the reason, as actions and previews show a refused target.
std::string refused_text(std::string_view reason);

// The longest target a playbook run takes, in bytes as the caller gave it, blanks included.
inline constexpr std::size_t kMaxTargetBytes = 4096;

// A target no longer than kMaxTargetBytes; a longer one reaches no action ("target too long").
[[nodiscard]] std::expected<void, std::string> check_target_length(std::string_view target);

// A process id in decimal digits from 1 to 4294967295 whose process may be ended.
[[nodiscard]] std::expected<std::uint32_t, std::string> check_process_target(
    std::string_view target);

// Exactly one IPv4 or IPv6 address, none of the unspecified, loopback, multicast or broadcast
// ones: no keyword, prefix, range or list, which would block far more than one machine.
[[nodiscard]] std::expected<void, std::string> check_address_target(std::string_view target);

// The name of a value under the Run key: never empty, never read as a switch of reg, no control
// characters.
[[nodiscard]] std::expected<void, std::string> check_startup_item_target(std::string_view target);

// A file that quarantine may take: an absolute path whose own entry is a regular file, outside
// the operating system's folders, the program's data and executable folders and `quarantine`.
struct QuarantineTarget {
  std::filesystem::path file;  // in its resolved folder, so no link is met on the way
  platform::FileIdentity identity;
  std::uint64_t size = 0;
};

struct TargetProblem {
  bool missing = false;  // nothing can be queried at that path
  std::string reason;
};

[[nodiscard]] std::expected<QuarantineTarget, TargetProblem> check_quarantine_target(
    std::string_view target, const std::filesystem::path& quarantine);

}  // namespace hx::flagship
