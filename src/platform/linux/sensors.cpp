// Temperature sensors from the hwmon class: tempN_input in millidegrees, tempN_label beside it.

#include <algorithm>
#include <charconv>

#include "platform/ascii_text.h"
#include "platform/linux/system_info_sources.h"
#include "platform/linux/text_fields.h"

namespace hx::platform::linux_sources {
namespace {

// The number after `prefix` in a name such as "hwmon12" or "temp3_input"; none for other names.
[[nodiscard]] std::optional<std::uint64_t> number_after(std::string_view name,
                                                        std::string_view prefix,
                                                        std::string_view suffix) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
  // For "temp12_input" the length 12 less 4 for "temp" and 6 for "_input" leaves the two
  // characters "12". The prefixes and suffixes used here cannot overlap in a name, so the
  // subtraction does not wrap.
  auto digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (!all_ascii_digits(digits)) return std::nullopt;
  return to_u64(digits);
}

// Entries of `folder` named prefix<N>suffix, by N.
std::vector<std::pair<std::uint64_t, std::filesystem::path>> numbered(
    const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix) {
  std::vector<std::pair<std::uint64_t, std::filesystem::path>> found;
  for (const auto& entry : list_folder(folder)) {
    if (auto n = number_after(entry.filename().string(), prefix, suffix))
      found.emplace_back(*n, entry);
  }
  // Pairs compare by number first, so temp2 comes before temp10, which an order by name would
  // reverse.
  std::sort(found.begin(), found.end());
  return found;
}

// A reading can fail (EIO from a sleeping device); such a sensor is left out.
[[nodiscard]] std::optional<float> millidegrees(const std::filesystem::path& file) {
  auto text = read_text_file(file);
  if (!text) return std::nullopt;
  return parse_millidegrees(*text);
}

std::string text_or(const std::filesystem::path& file, std::string fallback) {
  auto text = read_text_file(file);
  if (!text) return fallback;
  auto trimmed = trim_ascii(*text, kFieldBlanks);
  // The trimmed text is a view into the local buffer, so it is copied into a new string before the
  // buffer goes away. A file that is blank after trimming counts as missing.
  return trimmed.empty() ? fallback : std::string(trimmed);
}

void read_chip(const std::filesystem::path& chip, std::vector<SensorSample>& sensors) {
  // A chip with no usable name file goes by its folder name, such as "hwmon3".
  const std::string chip_name = text_or(chip / "name", chip.filename().string());
  for (const auto& [n, input] : numbered(chip, "temp", "_input")) {
    auto celsius = millidegrees(input);
    if (!celsius) continue;
    const std::string own = "temp" + std::to_string(n);
    // The label is looked up by the number taken from the input's name, so temp3_input pairs with
    // temp3_label. Without a label, a chip named "coretemp" gives "coretemp temp3".
    sensors.push_back({chip_name + " " + text_or(chip / (own + "_label"), own), *celsius});
  }
}

}  // namespace

std::optional<float> parse_millidegrees(std::string_view text) {
  auto digits = trim_ascii(text, kFieldBlanks);
  long long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be one number: "45x" stops the parse at the "x" and is refused, as is a
  // value too large for long long. A leading minus is accepted, so "-5000" gives -5 degrees.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return static_cast<float>(static_cast<double>(value) / 1000.0);
}

// Samples come out by chip number and, within a chip, by sensor number, whatever order the folder
// listing has.
std::vector<SensorSample> read_hwmon_sensors(const std::filesystem::path& hwmon_root) {
  std::vector<SensorSample> sensors;
  for (const auto& [n, chip] : numbered(hwmon_root, "hwmon", "")) read_chip(chip, sensors);
  return sensors;
}

}  // namespace hx::platform::linux_sources
