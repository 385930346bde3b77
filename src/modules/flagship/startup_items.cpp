/*
 * Picks one value's type and data out of the text that reg prints, by testing each line against
 * the wanted name.
 */
#include "modules/flagship/startup_items.h"

#include "core/text/tool_text.h"
#include "platform/ascii_text.h"

namespace hx::flagship {
namespace {

// reg separates a value's name, type and data by four blanks.
constexpr std::string_view kSeparator = "    ";

// For the name Updater, "    Updater    REG_SZ    C:\a.exe" gives type REG_SZ and data C:\a.exe.
// The name is compared rather than split off, so it may itself contain four blanks.
std::optional<RegistryValue> value_of_line(std::string_view line, std::string_view name) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!line.starts_with(kSeparator)) return std::nullopt;
  line.remove_prefix(kSeparator.size());
  if (line.size() < name.size() ||
      !platform::equal_ignoring_ascii_case(line.substr(0, name.size()), name))
    return std::nullopt;
  line.remove_prefix(name.size());
  // Keeps the name Up from matching the value Updater.
  if (!line.starts_with(kSeparator)) return std::nullopt;
  line.remove_prefix(kSeparator.size());
  const auto type_end = line.find(kSeparator);
  // Turns down a longer name that goes on after four blanks, where the rest of the line does not
  // begin with a type.
  if (line.empty() || !line.starts_with("REG_")) return std::nullopt;
  // No separator after the type means that the value has no data.
  if (type_end == std::string_view::npos) return RegistryValue{std::string(line), ""};
  return RegistryValue{std::string(line.substr(0, type_end)),
                       std::string(line.substr(type_end + kSeparator.size()))};
}

}  // namespace

std::optional<RegistryValue> find_registry_value(std::string_view reg_output,
                                                 std::string_view name) {
  for (std::string_view line : core::text_lines(reg_output)) {
    if (auto value = value_of_line(line, name)) return value;
  }
  return std::nullopt;
}

}  // namespace hx::flagship
