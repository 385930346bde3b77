// The operating system's name and version from os-release(5).

#include <map>
#include <string>

#include "platform/ascii_text.h"
#include "platform/linux/system_info_sources.h"
#include "platform/linux/text_fields.h"

namespace hx::platform::linux_sources {
namespace {

// Shell-style quoting: '...' literally; "..." with \" \\ \$ \` escapes; bare words with \x.
std::string unquote(std::string_view value) {
  // Single quotes know no escapes, so the inside is returned as it stands. The size check keeps a
  // lone quote from counting as both ends.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    return std::string(value.substr(1, value.size() - 2));
  const bool doubled = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  if (doubled) value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Between double quotes a backslash is dropped only before the four listed marks: "a\$b" gives
    // a$b, but "a\nb" keeps its backslash. In a bare word it goes before whatever follows, and one
    // at the very end stays.
    const bool escaped =
        value[i] == '\\' && i + 1 < value.size() &&
        (!doubled || std::string_view("\"\\$`").find(value[i + 1]) != std::string_view::npos);
    if (escaped) ++i;
    out += value[i];
  }
  return out;
}

}  // namespace

OsSample parse_os_release(std::string_view text) {
  std::map<std::string, std::string, std::less<>> fields;
  for (auto line : text_lines(text)) {
    line = trim_ascii(line, kFieldBlanks);
    auto equals = line.find('=');
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos) continue;
    // Only the first '=' splits, so A=b=c stores b=c under A; a repeated key keeps its last value.
    fields[std::string(line.substr(0, equals))] = unquote(line.substr(equals + 1));
  }
  OsSample os;
  // os-release(5): a file without NAME means "Linux".
  auto name = fields.find("NAME");
  // An empty NAME is treated like a missing one.
  os.name = name != fields.end() && !name->second.empty() ? name->second : "Linux";
  if (auto version = fields.find("VERSION_ID"); version != fields.end() && !version->second.empty())
    os.version = version->second;
  return os;
}

}  // namespace hx::platform::linux_sources
