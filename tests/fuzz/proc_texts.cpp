// The kernel's and the system's text files as the system-information reader parses them: the
// first byte picks the parser, the rest is the file's text.

#include <cmath>

#include "fuzz_input.h"
#include "platform/linux/system_info_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx::platform::linux_sources;
  if (size == 0) return 0;
  const auto text = hx::fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 9) {
    case 0:
      (void)parse_proc_stat(text);
      break;
    case 1:
      (void)parse_meminfo(text);
      break;
    case 2:
      if (auto stat = parse_process_stat(text))
        hx::fuzz::require(stat->comm.size() <= text.size(), "the name lies inside the line");
      break;
    case 3:
      (void)volume_mounts(parse_mountinfo(text));
      break;
    case 4:
      (void)parse_net_dev(text);
      break;
    case 5:
      (void)parse_os_release(text);
      break;
    case 6:
      if (auto celsius = parse_millidegrees(text))
        hx::fuzz::require(std::isfinite(*celsius), "a temperature is a finite number");
      break;
    case 7:
      (void)read_disks(text, "/nonexistent-labels");
      break;
    default:
      (void)parse_status_users(text);
      break;
  }
  return 0;
}
