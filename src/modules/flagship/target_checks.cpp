/*
 * Decides, for each kind of target, whether a response action may touch it. The form of the text
 * is tested first, and only then is the system asked about the process, address or file it names.
 * A refusal travels back as a bare reason, which refused_text prefixes for display. File targets
 * go furthest: their folder is resolved and compared with the protected folders, and the accepted
 * path is returned with the file's identity for the later move.
 */
#include "modules/flagship/target_checks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "core/storage/database.h"
#include "platform/ascii_text.h"
#include "platform/file_read.h"
#include "platform/ip_address.h"
#include "platform/process_context.h"
#include "platform/process_end.h"
#include "platform/system_folders.h"

namespace hx::flagship {
namespace {

namespace fs = std::filesystem;

bool has_control_character(std::string_view text) {
  // Taken as unsigned char because a plain char may be signed: the byte 0xC3 of a UTF-8 letter
  // would then be negative and count as below 0x20.
  return std::ranges::any_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// Expects four readable bytes, the first octet of the address first. It also serves IPv4 addresses
// embedded in IPv6 ones.
[[nodiscard]] std::expected<void, std::string> check_ipv4_target(const std::uint8_t* octets) {
  if (std::all_of(octets, octets + 4, [](std::uint8_t b) { return b == 0; }))
    return std::unexpected("0.0.0.0 is the unspecified address");
  if (octets[0] == 127) return std::unexpected("a loopback address is this machine itself");
  // Upper four bits 1110, which is 224 to 239 in the first octet: 224 >> 4 is 14, or 0xE.
  if ((octets[0] >> 4) == 0xE) return std::unexpected("a multicast address is not one machine");
  if (std::all_of(octets, octets + 4, [](std::uint8_t b) { return b == 0xFF; }))
    return std::unexpected("the broadcast address is not one machine");
  return {};
}

[[nodiscard]] std::expected<void, std::string> check_ipv6_target(
    const std::array<std::uint8_t, 16>& bytes) {
  // True when the bytes from index 0 up to, but not including, end are all zero.
  const auto zeros_before = [&](std::size_t end) {
    return std::all_of(bytes.begin(), bytes.begin() + end, [](std::uint8_t b) { return b == 0; });
  };
  if (zeros_before(16)) return std::unexpected(":: is the unspecified address");
  if (zeros_before(15) && bytes[15] == 1)
    return std::unexpected("a loopback address is this machine itself");
  if (bytes[0] == 0xFF) return std::unexpected("a multicast address is not one machine");
  // ::ffff:a.b.c.d is the IPv4 address a.b.c.d.
  if (zeros_before(10) && bytes[10] == 0xFF && bytes[11] == 0xFF)
    return check_ipv4_target(bytes.data() + 12);
  return {};
}

// The folder as the system resolves it, or the path itself when it cannot be resolved.
fs::path resolved(const fs::path& folder) {
  std::error_code error;
  fs::path path = fs::weakly_canonical(folder, error);
  return error ? folder : path;
}

// Compares whole path components, so C:\Data2 is not within C:\Data, while a folder is within
// itself. Both paths need to be resolved first, or two spellings of one folder would not match.
bool is_within(const fs::path& path, const fs::path& folder) {
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first ==
         folder.end();
}

// The parent must already be resolved by the caller; the folders it is compared with are resolved
// here.
[[nodiscard]] std::expected<void, std::string> check_outside_protected_folders(
    const fs::path& parent, const fs::path& quarantine) {
  if (platform::is_operating_system_path(parent))
    return std::unexpected("it lies in a folder of the system");
  if (is_within(parent, resolved(quarantine)))
    return std::unexpected("it is already in quarantine");
  if (is_within(parent, resolved(core::database_path().parent_path())))
    return std::unexpected("it lies in this program's data folder");
  if (auto program = platform::executable_path();
      program && is_within(parent, resolved(program->parent_path())))
    return std::unexpected("it lies in this program's folder");
  return {};
}

}  // namespace

std::string refused_text(std::string_view reason) {
  return "Refused: " + std::string(reason);
}

std::expected<void, std::string> check_target_length(std::string_view target) {
  // Exactly 4,096 bytes still pass.
  if (target.size() > kMaxTargetBytes) return std::unexpected("target too long");
  return {};
}

std::expected<std::uint32_t, std::string> check_process_target(std::string_view target) {
  std::uint32_t pid = 0;
  const char* end = target.data() + target.size();
  // The digit test comes first because from_chars stops quietly at the first other character and
  // would read 12abc as 12. An empty text or 4294967296 fails in from_chars, and 0 is turned down
  // by the last test.
  if (!platform::all_ascii_digits(target) ||
      std::from_chars(target.data(), end, pid).ec != std::errc() || pid == 0)
    return std::unexpected("'" + std::string(target) +
                           "' is not a process id from 1 to 4294967295");
  // Asked only once the number is known to be valid; the platform's own reason is passed on.
  if (auto may_end = platform::check_process_may_end(pid); !may_end)
    return std::unexpected(may_end.error());
  return pid;
}

std::expected<void, std::string> check_address_target(std::string_view target) {
  const std::string text(target);
  // The address reader stops at a NUL; what follows it would still reach the tool.
  if (text.find('\0') != std::string::npos)
    return std::unexpected("an address holds no NUL character");
  const auto address = platform::parse_ip_address(text);
  if (!address) return std::unexpected("'" + text + "' is not a single IP address");
  if (address->family == platform::IpAddress::Family::V4)
    return check_ipv4_target(address->bytes.data());
  return check_ipv6_target(address->bytes);
}

std::expected<void, std::string> check_startup_item_target(std::string_view target) {
  if (target.empty()) return std::unexpected("the startup item's name is empty");
  // The name is handed to reg as an argument, where a text such as /f would be taken for a switch.
  if (target.starts_with('/') || target.starts_with('-'))
    return std::unexpected("a startup item's name cannot start with '/' or '-'");
  if (has_control_character(target))
    return std::unexpected("the startup item's name holds a control character");
  return {};
}

std::expected<QuarantineTarget, TargetProblem> check_quarantine_target(std::string_view target,
                                                                       const fs::path& quarantine) {
  const fs::path path{std::string(target)};
  // Refuses a relative path, which would depend on the current folder, and one that ends in a
  // separator and so names no file.
  if (target.find('\0') != std::string_view::npos || !path.is_absolute() || !path.has_filename())
    return std::unexpected(
        TargetProblem{false, "'" + std::string(target) + "' is not an absolute path to a file"});
  std::error_code error;
  // Looks at the entry itself without following a link, so a link whose destination is gone still
  // counts as present.
  const fs::file_status status = fs::symlink_status(path, error);
  // Marked as missing and left without a reason, so that a caller can tell this case from a
  // refusal.
  if (error || !fs::exists(status)) return std::unexpected(TargetProblem{true, ""});
  const auto identity = platform::regular_file_identity(path);
  if (!identity) return std::unexpected(TargetProblem{false, "it is not a regular file"});
  // Only the folder is resolved. Resolving the whole path would follow a link in the last
  // component and yield a different file from the one named.
  const fs::path parent = resolved(path.parent_path());
  if (auto outside = check_outside_protected_folders(parent, quarantine); !outside)
    return std::unexpected(TargetProblem{false, outside.error()});
  const std::uint64_t size = fs::file_size(path, error);
  // The path is put together from the resolved folder and the original file name. A size that
  // cannot be read does not refuse the target and is given as 0.
  return QuarantineTarget{parent / path.filename(), *identity, error ? 0 : size};
}

}  // namespace hx::flagship
