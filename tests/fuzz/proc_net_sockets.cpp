// The kernel's socket tables (/proc/net/tcp, tcp6, udp, udp6) and descriptor link targets, as
// the emulated netstat reads them. The first byte picks the reader, the rest is the text.

#include <string>

#include "fuzz_input.h"
#include "platform/linux/socket_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx::platform;
  using namespace hx::platform::linux_sources;
  if (size == 0) return 0;
  const auto text = hx::fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
    case 1: {
      const auto family = data[0] % 3 == 0 ? IpAddress::Family::V4 : IpAddress::Family::V6;
      for (const auto& entry : parse_socket_table(text, family)) {
        hx::fuzz::require(entry.local.family == family && entry.remote.family == family,
                          "addresses are of the table's family");
        hx::fuzz::require(!ip_address_text(entry.local).empty(), "every address can be written");
      }
      break;
    }
    default:
      if (auto inode = parse_socket_link(text)) {
        const auto again = parse_socket_link("socket:[" + std::to_string(*inode) + "]");
        hx::fuzz::require(again == inode, "a socket link reads back");
      }
      break;
  }
  return 0;
}
