// Network interfaces and their cumulative counters from /proc/net/dev.

#include "platform/ascii_text.h"
#include "platform/linux/system_info_sources.h"
#include "platform/linux/text_fields.h"

namespace hx::platform::linux_sources {
namespace {

// After "name:": eight receive columns (bytes packets errs drop fifo frame compressed multicast),
// then the transmit ones (bytes packets errs ...).
constexpr std::size_t kBytesIn = 0, kPacketsIn = 1, kErrorsIn = 2;
constexpr std::size_t kBytesOut = 8, kPacketsOut = 9, kErrorsOut = 10;

}  // namespace

std::vector<InterfaceSample> parse_net_dev(std::string_view text) {
  std::vector<InterfaceSample> interfaces;
  for (auto line : text_lines(text)) {
    // The two heading lines have a '|' and no name before a ':'.
    auto colon = line.find(':');
    if (colon == std::string_view::npos || line.find('|') != std::string_view::npos) continue;
    auto name = trim_ascii(line.substr(0, colon), kFieldBlanks);
    auto columns = blank_separated_words(line.substr(colon + 1), kFieldBlanks);
    if (name.empty() || columns.size() <= kErrorsOut) continue;
    interfaces.push_back({std::string(name), to_u64(columns[kBytesIn]), to_u64(columns[kPacketsIn]),
                          to_u64(columns[kErrorsIn]), to_u64(columns[kBytesOut]),
                          to_u64(columns[kPacketsOut]), to_u64(columns[kErrorsOut])});
  }
  return interfaces;
}

}  // namespace hx::platform::linux_sources
