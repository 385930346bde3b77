// CPU times from /proc/stat and memory figures from /proc/meminfo.

#include <map>
#include <string>

#include "platform/ascii_text.h"
#include "platform/linux/system_info_sources.h"
#include "platform/linux/text_fields.h"

namespace hx::platform::linux_sources {
namespace {

// user nice system idle iowait irq softirq steal; guest time is already inside user and nice.
CpuTimes cpu_times(const std::vector<std::string_view>& words) {
  std::uint64_t field[8] = {};
  for (std::size_t i = 1; i < words.size() && i <= 8; ++i) field[i - 1] = to_u64(words[i]);
  const std::uint64_t idle = field[3] + field[4];
  const std::uint64_t busy = field[0] + field[1] + field[2] + field[5] + field[6] + field[7];
  return {busy, busy + idle};
}

bool is_per_cpu_label(std::string_view label) {
  return label.size() > 3 && label.starts_with("cpu") &&
         label.find_first_not_of("0123456789", 3) == std::string_view::npos;
}

}  // namespace

CpuSample parse_proc_stat(std::string_view text) {
  CpuSample sample;
  for (auto line : text_lines(text)) {
    auto words = blank_separated_words(line, kFieldBlanks);
    if (words.empty()) continue;
    if (words[0] == "cpu") {
      sample.all = cpu_times(words);
    } else if (is_per_cpu_label(words[0])) {
      sample.per_cpu.push_back(cpu_times(words));
    }
  }
  return sample;
}

MemorySample parse_meminfo(std::string_view text) {
  std::map<std::string, std::uint64_t, std::less<>> kib;
  for (auto line : text_lines(text)) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto words = blank_separated_words(line.substr(colon + 1), kFieldBlanks);
    if (!words.empty()) kib[std::string(line.substr(0, colon))] = to_u64(words[0]);
  }
  auto figure = [&](std::string_view key) {
    auto it = kib.find(key);
    return it == kib.end() ? std::uint64_t{0} : it->second * 1024;
  };
  MemorySample sample{figure("MemTotal"), figure("MemAvailable"), figure("SwapTotal"),
                      figure("SwapFree")};
  // Kernels before 3.14 have no MemAvailable; free plus page cache is their nearest figure.
  if (!kib.contains("MemAvailable"))
    sample.available_bytes = figure("MemFree") + figure("Buffers") + figure("Cached");
  return sample;
}

}  // namespace hx::platform::linux_sources
