// `reg query <key> [/v <name>]` and `reg delete <key> /v <name> /f` in reg's own output. The
// built-in values are a table: a new one is a line with its key, name, type and the function that
// reads its data. Values of the Windows configuration come from the "registry" area, keyed by the
// full key path and the value name; a value the area does not name has its shipped data, and one
// set to null is missing. A value the table does not hold is an object with its type and data in
// the same area (the Run key's start-up entries); only such values can be deleted:
//
//   {"registry": {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Terminal Server":
//                   {"fDenyTSConnections": 0},
//                 "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run":
//                   {"Updater": {"type": "REG_SZ", "data": "C:\\updater.exe"}}}}

#include "platform/emulated_windows/reg.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "platform/ascii_text.h"

namespace hx::platform::emulated_windows {
namespace {

constexpr const char* kRegistryArea = "registry";

struct BuiltinValue {
  std::string_view key;  // the full key path, as reg prints it
  std::string_view name;
  std::string_view type;
  std::optional<std::string> (*data)(const RegSources&, const StateDocument&);
};

[[nodiscard]] std::optional<std::string> read_machine_guid(const RegSources& sources,
                                                           const StateDocument&) {
  std::ifstream in(sources.machine_id_file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return machine_guid_from_machine_id(text.str());
}

// A REG_DWORD as reg writes it ("0x1"): the area's number, or `shipped` when the area has none.
template <const char* kKey, const char* kName, std::uint32_t kShipped>
[[nodiscard]] std::optional<std::string> read_dword(const RegSources&,
                                                    const StateDocument& document) {
  std::uint64_t data = kShipped;
  if (const auto* value = registry_area_value(document, kKey, kName)) {
    if (!value->is_number_unsigned() || value->get<std::uint64_t>() > UINT32_MAX)
      return std::nullopt;
    data = value->get<std::uint64_t>();
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(data));
  return text;
}

constexpr char kTerminalServer[] =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Terminal Server";
constexpr char kDenyConnections[] = "fDenyTSConnections";

constexpr BuiltinValue kValues[] = {
    {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography", "MachineGuid", "REG_SZ",
     &read_machine_guid},
    {kTerminalServer, kDenyConnections, "REG_DWORD",
     &read_dword<kTerminalServer, kDenyConnections, 1>},
    {kRealTimeProtection, kDisableRealtime, "REG_DWORD",
     &read_dword<kRealTimeProtection, kDisableRealtime, 0>},
};

constexpr std::pair<std::string_view, std::string_view> kRootAbbreviations[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE"},
    {"HKCU", "HKEY_CURRENT_USER"},
    {"HKCR", "HKEY_CLASSES_ROOT"},
    {"HKU", "HKEY_USERS"},
    {"HKCC", "HKEY_CURRENT_CONFIG"}};

constexpr std::string_view kRegInvalidSyntax =
    "ERROR: Invalid syntax.\r\nType \"REG QUERY /?\" for usage.\r\n";
constexpr std::string_view kInvalidDeleteSyntax =
    "ERROR: Invalid syntax.\r\nType \"REG DELETE /?\" for usage.\r\n";
constexpr std::string_view kRegAccessDenied = "ERROR: Access is denied.\r\n";
constexpr std::string_view kRegCompleted = "The operation completed successfully.\r\n";
constexpr std::string_view kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\r\n";

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// The key with its root written out, in upper case for matching (the registry ignores case).
std::string full_key(std::string_view key) {
  while (key.ends_with('\\')) key.remove_suffix(1);
  const auto slash = key.find('\\');
  const std::string root = upper(key.substr(0, slash));
  const std::string_view rest = slash == std::string_view::npos ? "" : key.substr(slash);
  for (const auto& [abbreviation, name] : kRootAbbreviations) {
    if (root == abbreviation) return std::string(name) + upper(rest);
  }
  return root + upper(rest);
}

ToolOutput failed(std::string_view message) {
  return ToolOutput{1, "", std::string(message)};
}

class RegTool final : public EmulatedTool {
 public:
  explicit RegTool(RegSources sources) : sources_(std::move(sources)) {}

  std::string_view name() const override { return "reg"; }

  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    const auto& args = request.args;
    if (!args.empty() && equal_ignoring_ascii_case(args[0], "delete")) return remove(args, state);
    if (args.empty() || !equal_ignoring_ascii_case(args[0], "query"))
      return failed(kRegInvalidSyntax);
    const bool value_flag =
        args.size() == 4 && (equal_ignoring_ascii_case(args[2], "/v") || args[2] == "-v");
    if (args.size() != 2 && !value_flag) return failed(kRegInvalidSyntax);
    auto document = state.read();
    if (!document) return std::unexpected(ToolError{ToolFailure::CannotStart, document.error()});
    if (args.size() == 2) return query(args[1], std::nullopt, *document);
    return query(args[1], args[3], *document);
  }

 private:
  // One block: the key's line, a line per value found, a blank line; nothing found is an error.
  ToolOutput query(std::string_view key, std::optional<std::string_view> value_name,
                   const StateDocument& document) {
    const std::string wanted = full_key(key);
    std::string shown_key;
    std::string lines;
    auto add = [&](std::string_view at_key, std::string_view name, std::string_view type,
                   const std::string& data) {
      if (full_key(at_key) != wanted) return;
      if (value_name && !equal_ignoring_ascii_case(name, *value_name)) return;
      shown_key = at_key;
      lines += fmt::format("    {}    {}    {}\r\n", name, type, data);
    };
    for (const BuiltinValue& value : kValues) {
      if (full_key(value.key) != wanted) continue;
      if (const auto data = value.data(sources_, document))
        add(value.key, value.name, value.type, *data);
    }
    for (const StoredValue& value : stored_values(document))
      add(value.key, value.name, value.type, value.data);
    if (lines.empty()) return failed(kNotFound);
    return ToolOutput{0, "\r\n" + shown_key + "\r\n" + lines + "\r\n", ""};
  }

  static bool is_value_switch(const std::vector<std::string>& args, std::size_t at) {
    return args.size() > at + 1 && (equal_ignoring_ascii_case(args[at], "/v") || args[at] == "-v");
  }

  // `delete <key> /v <name> /f`: only a stored value; without /f reg would ask, so it is refused.
  [[nodiscard]] ToolResult remove(const std::vector<std::string>& args, EmulatedState& state) {
    if (args.size() != 5 || !is_value_switch(args, 2) || !equal_ignoring_ascii_case(args[4], "/f"))
      return failed(kInvalidDeleteSyntax);
    const std::string wanted = full_key(args[1]);
    for (const BuiltinValue& value : kValues) {
      if (full_key(value.key) == wanted && equal_ignoring_ascii_case(value.name, args[3]))
        return failed(kRegAccessDenied);
    }
    bool removed = false;
    auto written = state.update([&](StateDocument& document) {
      for (const StoredValue& value : stored_values(document)) {
        if (full_key(value.key) != wanted || !equal_ignoring_ascii_case(value.name, args[3]))
          continue;
        document[kRegistryArea][value.key].erase(value.name);
        removed = true;
        return;
      }
    });
    if (!written) return std::unexpected(ToolError{ToolFailure::CannotStart, written.error()});
    if (!removed) return failed(kNotFound);
    return ToolOutput{0, std::string(kRegCompleted), ""};
  }

  struct StoredValue {
    std::string key;
    std::string name;
    std::string type;
    std::string data;
  };

  // The values of the area that the table does not hold, in stored order: objects with a type
  // and data. The table's own values (numbers or null) are not among them.
  static std::vector<StoredValue> stored_values(const StateDocument& document) {
    std::vector<StoredValue> found;
    const auto area = document.find(kRegistryArea);
    if (area == document.end() || !area->is_object()) return found;
    for (const auto& key : area->items()) {
      if (!key.value().is_object()) continue;
      for (const auto& value : key.value().items()) {
        const StateDocument& entry = value.value();
        if (!entry.is_object()) continue;
        const auto type = entry.find("type");
        const auto data = entry.find("data");
        found.push_back(
            {key.key(), value.key(),
             type != entry.end() && type->is_string() ? type->get<std::string>() : "REG_SZ",
             data != entry.end() && data->is_string() ? data->get<std::string>() : ""});
      }
    }
    return found;
  }

  RegSources sources_;
};

bool is_hex_digit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::optional<std::string> machine_guid_from_machine_id(std::string_view machine_id) {
  if (machine_id.ends_with('\n')) machine_id.remove_suffix(1);
  if (machine_id.size() != 32 || !std::all_of(machine_id.begin(), machine_id.end(), is_hex_digit))
    return std::nullopt;
  std::string guid;
  std::size_t at = 0;
  for (const std::size_t length : {8, 4, 4, 4, 12}) {
    if (!guid.empty()) guid += '-';
    guid += machine_id.substr(at, length);
    at += length;
  }
  return ascii_lower(guid);
}

const StateDocument* registry_area_value(const StateDocument& document, std::string_view key,
                                         std::string_view name) {
  auto area = document.find(kRegistryArea);
  if (area == document.end() || !area->is_object()) return nullptr;
  auto values = area->find(key);
  if (values == area->end() || !values->is_object()) return nullptr;
  auto value = values->find(name);
  return value == values->end() ? nullptr : &*value;
}

std::unique_ptr<EmulatedTool> make_reg_tool(RegSources sources) {
  return std::make_unique<RegTool>(std::move(sources));
}

std::unique_ptr<EmulatedTool> make_reg_tool() {
  return make_reg_tool(RegSources{});
}

}  // namespace hx::platform::emulated_windows
