#include "modules/flagship/target_checks.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <system_error>

#include "core/storage/database.h"
#include "platform/ascii_text.h"
#include "platform/file_read.h"
#include "platform/process_context.h"
#include "platform/process_end.h"
#include "platform/system_folders.h"

namespace hx::flagship {
namespace {

namespace fs = std::filesystem;

bool has_control_character(std::string_view text) {
  return std::ranges::any_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::optional<std::string> ipv4_refusal(const in_addr& address) {
  const std::uint32_t host = ntohl(address.s_addr);
  if (host == 0) return "0.0.0.0 is the unspecified address";
  if ((host >> 24) == 127) return "a loopback address is this machine itself";
  if ((host >> 28) == 0xE) return "a multicast address is not one machine";
  if (host == 0xFFFFFFFF) return "the broadcast address is not one machine";
  return std::nullopt;
}

std::optional<std::string> ipv6_refusal(const in6_addr& address) {
  if (IN6_IS_ADDR_UNSPECIFIED(&address)) return ":: is the unspecified address";
  if (IN6_IS_ADDR_LOOPBACK(&address)) return "a loopback address is this machine itself";
  if (IN6_IS_ADDR_MULTICAST(&address)) return "a multicast address is not one machine";
  if (IN6_IS_ADDR_V4MAPPED(&address)) {
    in_addr mapped{};
    std::memcpy(&mapped.s_addr, address.s6_addr + 12, 4);
    return ipv4_refusal(mapped);
  }
  return std::nullopt;
}

// The folder as the system resolves it, or the path itself when it cannot be resolved.
fs::path resolved(const fs::path& folder) {
  std::error_code error;
  fs::path path = fs::weakly_canonical(folder, error);
  return error ? folder : path;
}

bool is_within(const fs::path& path, const fs::path& folder) {
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first ==
         folder.end();
}

std::optional<std::string> protected_folder_refusal(const fs::path& parent,
                                                    const fs::path& quarantine) {
  if (platform::is_operating_system_path(parent)) return "it lies in a folder of the system";
  if (is_within(parent, resolved(quarantine))) return "it is already in quarantine";
  if (is_within(parent, resolved(core::database_path().parent_path())))
    return "it lies in this program's data folder";
  if (auto program = platform::executable_path();
      program && is_within(parent, resolved(program->parent_path())))
    return "it lies in this program's folder";
  return std::nullopt;
}

}  // namespace

std::string refused_text(std::string_view reason) {
  return "Refused: " + std::string(reason);
}

std::expected<std::uint32_t, std::string> check_process_target(std::string_view target) {
  std::uint32_t pid = 0;
  const char* end = target.data() + target.size();
  if (!platform::all_ascii_digits(target) ||
      std::from_chars(target.data(), end, pid).ec != std::errc() || pid == 0)
    return std::unexpected("'" + std::string(target) +
                           "' is not a process id from 1 to 4294967295");
  if (auto refusal = platform::refusal_to_end_process(pid)) return std::unexpected(*refusal);
  return pid;
}

std::optional<std::string> address_target_refusal(std::string_view target) {
  const std::string text(target);
  // The address reader stops at a NUL; what follows it would still reach the tool.
  if (text.find('\0') != std::string::npos) return "an address holds no NUL character";
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return ipv4_refusal(v4);
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return ipv6_refusal(v6);
  return "'" + text + "' is not a single IP address";
}

std::optional<std::string> startup_item_target_refusal(std::string_view target) {
  if (target.empty()) return "the startup item's name is empty";
  if (target.starts_with('/') || target.starts_with('-'))
    return "a startup item's name cannot start with '/' or '-'";
  if (has_control_character(target)) return "the startup item's name holds a control character";
  return std::nullopt;
}

std::expected<QuarantineTarget, TargetProblem> check_quarantine_target(std::string_view target,
                                                                       const fs::path& quarantine) {
  const fs::path path{std::string(target)};
  if (target.find('\0') != std::string_view::npos || !path.is_absolute() || !path.has_filename())
    return std::unexpected(
        TargetProblem{false, "'" + std::string(target) + "' is not an absolute path to a file"});
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return std::unexpected(TargetProblem{true, ""});
  const auto identity = platform::regular_file_identity(path);
  if (!identity) return std::unexpected(TargetProblem{false, "it is not a regular file"});
  const fs::path parent = resolved(path.parent_path());
  if (auto refusal = protected_folder_refusal(parent, quarantine))
    return std::unexpected(TargetProblem{false, *refusal});
  const std::uint64_t size = fs::file_size(path, error);
  return QuarantineTarget{parent / path.filename(), *identity, error ? 0 : size};
}

}  // namespace hx::flagship
