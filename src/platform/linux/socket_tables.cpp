// /proc/net/{tcp,udp}[6] rows and the socket links of /proc/PID/fd.

#include "platform/linux/socket_tables.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>

#include "platform/ascii_text.h"
#include "platform/linux/text_fields.h"

namespace hx::platform::linux_sources {
namespace {

// "  sl  local_address rem_address   st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode"
constexpr std::size_t kSlot = 0, kLocal = 1, kRemote = 2, kState = 3, kInode = 9;

// Succeeds when the whole text is hexadecimal digits and the value fits T: "1F90" as 16 bits is
// 8080, while "10000" is out of range. A "0x" prefix is refused, since the parse stops at the "x".
template <class T>
[[nodiscard]] std::optional<T> from_hex(std::string_view text) {
  T value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The kernel prints each 32-bit word of the address as a number in this machine's byte order.
[[nodiscard]] std::optional<IpAddress> address_from_hex(std::string_view hex,
                                                        IpAddress::Family family) {
  const std::size_t words = family == IpAddress::Family::V4 ? 1 : 4;
  if (hex.size() != words * 8) return std::nullopt;
  IpAddress address;
  address.family = family;
  for (std::size_t i = 0; i < words; ++i) {
    auto word = from_hex<std::uint32_t>(hex.substr(i * 8, 8));
    if (!word) return std::nullopt;
    // Copying the word's memory as it stands undoes the kernel's printing. On a little-endian
    // machine "0100007F" becomes the number 0x0100007F, whose bytes in memory are 7F 00 00 01,
    // that is 127.0.0.1. Swapping bytes here would reverse the address.
    std::memcpy(address.bytes.data() + i * 4, &*word, 4);
  }
  return address;
}

struct Endpoint {
  IpAddress address;
  std::uint16_t port;
};

// Splits "0100007F:1F90" at the colon. The port is printed as a plain number, so unlike the
// address it needs no care about byte order: 1F90 is 8080.
[[nodiscard]] std::optional<Endpoint> endpoint_from_hex(std::string_view text,
                                                        IpAddress::Family family) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto address = address_from_hex(text.substr(0, colon), family);
  auto port = from_hex<std::uint16_t>(text.substr(colon + 1));
  if (!address || !port) return std::nullopt;
  return Endpoint{*address, *port};
}

[[nodiscard]] std::optional<SocketEntry> parse_row(std::string_view line,
                                                   IpAddress::Family family) {
  auto fields = blank_separated_words(line, kFieldBlanks);
  // The heading starts with "sl", without a colon, and is dropped here, while a row starts with a
  // slot such as "0:". The size check also makes each field index used below valid.
  if (fields.size() <= kInode || !fields[kSlot].ends_with(':')) return std::nullopt;
  auto local = endpoint_from_hex(fields[kLocal], family);
  auto remote = endpoint_from_hex(fields[kRemote], family);
  auto state = from_hex<std::uint8_t>(fields[kState]);
  if (!local || !remote || !state) return std::nullopt;
  std::uint64_t inode = 0;
  auto [end, error] =
      std::from_chars(fields[kInode].data(), fields[kInode].data() + fields[kInode].size(), inode);
  // The inode is decimal, unlike the other fields, and must fill its whole field; columns after it
  // are ignored.
  if (error != std::errc() || end != fields[kInode].data() + fields[kInode].size())
    return std::nullopt;
  return SocketEntry{local->address, local->port, remote->address, remote->port, *state, inode};
}

}  // namespace

// Entries keep the order of the rows and hold their own values, so the text need not outlive the
// call.
std::vector<SocketEntry> parse_socket_table(std::string_view text, IpAddress::Family family) {
  std::vector<SocketEntry> entries;
  for (auto line : text_lines(text)) {
    if (auto entry = parse_row(line, family)) entries.push_back(*entry);
  }
  return entries;
}

std::optional<std::uint64_t> parse_socket_link(std::string_view target) {
  constexpr std::string_view kPrefix = "socket:[";
  if (!target.starts_with(kPrefix) || !target.ends_with(']')) return std::nullopt;
  // "socket:[12345]" has 14 characters; less 8 for the prefix and 1 for the bracket, 5 digits
  // remain. The shortest target that passes the test above, "socket:[]", gives 0, so the length
  // cannot wrap.
  auto digits = target.substr(kPrefix.size(), target.size() - kPrefix.size() - 1);
  if (!all_ascii_digits(digits)) return std::nullopt;
  std::uint64_t inode = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
  // The characters are known to be digits, so the end of the parse needs no check; what can still
  // fail is an empty text or a number beyond 64 bits.
  if (error != std::errc()) return std::nullopt;
  return inode;
}

std::unordered_map<std::uint64_t, std::uint32_t> read_socket_owners(
    const std::filesystem::path& proc_root) {
  std::vector<std::uint32_t> pids;
  for (const auto& entry : list_folder(proc_root)) {
    const auto name = entry.filename().string();
    // The largest 32-bit number, 4294967295, has ten digits. Refusing longer names keeps the
    // conversion within 64 bits, and the comparison below catches ten-digit names that are still
    // too large.
    if (!all_ascii_digits(name) || name.size() > 10) continue;
    const auto pid = to_u64(name);
    if (pid <= UINT32_MAX) pids.push_back(static_cast<std::uint32_t>(pid));
  }
  // The order matters: emplace below keeps the first owner stored for an inode, so going through
  // the ids upwards gives a shared socket to the lowest one.
  std::sort(pids.begin(), pids.end());
  std::unordered_map<std::uint64_t, std::uint32_t> owners;
  for (auto pid : pids) {
    // A process may end, or refuse us its descriptors; it then simply owns nothing here.
    for (const auto& fd : list_folder(proc_root / std::to_string(pid) / "fd")) {
      std::error_code error;
      auto target = std::filesystem::read_symlink(fd, error);
      // A descriptor can be closed between the listing and this read; the error code form lets the
      // loop skip it instead of throwing.
      if (error) continue;
      if (auto inode = parse_socket_link(target.native())) owners.emplace(*inode, pid);
    }
  }
  return owners;
}

}  // namespace hx::platform::linux_sources
