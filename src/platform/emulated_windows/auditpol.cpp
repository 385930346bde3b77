// `auditpol /get /category:*`: the system audit policy, Windows 11's default unless the
// "audit_policy" area sets a subcategory (by its name, in any case):
//
//   {"audit_policy": {"Logon": "No Auditing", "File System": "Success and Failure"}}
//
// Reading the policy needs the administrator right; without it auditpol prints error 0x522.
// Every other form prints the usage error.

#include <array>
#include <string_view>

#include "platform/ascii_text.h"
#include "platform/emulated_windows/emulated_tool.h"

namespace hx::platform::emulated_windows {
namespace {

// Both messages carry their code as eight hexadecimal digits, so each must stay in step with the
// matching constant below.
constexpr const char* kNotHeld =
    "Error 0x00000522 occurred:\r\nA required privilege is not held by the client.\r\n\r\n";
constexpr const char* kBadParameter =
    "Error 0x00000057 occurred:\r\nThe parameter is incorrect.\r\n\r\n";
// The process exit code is the same number as in the message: 0x522 is 1314 and 0x57 is 87.
constexpr int kNotHeldCode = 0x522;
constexpr int kBadParameterCode = 0x57;

// These are the exact words printed in the setting column. They serve the default table; a setting
// taken from the state is not compared with them.
constexpr std::string_view kNone = "No Auditing";
constexpr std::string_view kSuccess = "Success";
constexpr std::string_view kBoth = "Success and Failure";

// One row of the printed policy, with its default setting.
struct Subcategory {
  std::string_view category;  // empty: under the category of the line before
  std::string_view name;
  std::string_view setting;
};

// Row order is print order and also decides grouping: a row with an empty category falls under the
// nearest heading above it. Moving a row that names a category therefore moves the heading, and
// the rows that follow it change group.
constexpr Subcategory kDefaultPolicy[] = {
    {"System", "Security System Extension", kNone},
    {"", "System Integrity", kBoth},
    {"", "IPsec Driver", kNone},
    {"", "Other System Events", kBoth},
    {"", "Security State Change", kSuccess},
    {"Logon/Logoff", "Logon", kBoth},
    {"", "Logoff", kSuccess},
    {"", "Account Lockout", kSuccess},
    {"", "IPsec Main Mode", kNone},
    {"", "IPsec Quick Mode", kNone},
    {"", "IPsec Extended Mode", kNone},
    {"", "Special Logon", kSuccess},
    {"", "Other Logon/Logoff Events", kNone},
    {"", "Network Policy Server", kBoth},
    {"", "User / Device Claims", kNone},
    {"", "Group Membership", kNone},
    {"Object Access", "File System", kNone},
    {"", "Registry", kNone},
    {"", "Kernel Object", kNone},
    {"", "SAM", kNone},
    {"", "Certification Services", kNone},
    {"", "Application Generated", kNone},
    {"", "Handle Manipulation", kNone},
    {"", "File Share", kNone},
    {"", "Filtering Platform Packet Drop", kNone},
    {"", "Filtering Platform Connection", kNone},
    {"", "Other Object Access Events", kNone},
    {"", "Detailed File Share", kNone},
    {"", "Removable Storage", kNone},
    {"", "Central Policy Staging", kNone},
    {"Privilege Use", "Non Sensitive Privilege Use", kNone},
    {"", "Other Privilege Use Events", kNone},
    {"", "Sensitive Privilege Use", kNone},
    {"Detailed Tracking", "Process Creation", kNone},
    {"", "Process Termination", kNone},
    {"", "DPAPI Activity", kNone},
    {"", "RPC Events", kNone},
    {"", "Plug and Play Events", kNone},
    {"", "Token Right Adjusted Events", kNone},
    {"Policy Change", "Audit Policy Change", kSuccess},
    {"", "Authentication Policy Change", kSuccess},
    {"", "Authorization Policy Change", kNone},
    {"", "MPSSVC Rule-Level Policy Change", kNone},
    {"", "Filtering Platform Policy Change", kNone},
    {"", "Other Policy Change Events", kNone},
    {"Account Management", "Computer Account Management", kNone},
    {"", "Security Group Management", kSuccess},
    {"", "Distribution Group Management", kNone},
    {"", "Application Group Management", kNone},
    {"", "Other Account Management Events", kNone},
    {"", "User Account Management", kSuccess},
    {"DS Access", "Directory Service Access", kNone},
    {"", "Directory Service Changes", kNone},
    {"", "Directory Service Replication", kNone},
    {"", "Detailed Directory Service Replication", kNone},
    {"Account Logon", "Kerberos Service Ticket Operations", kNone},
    {"", "Other Account Logon Events", kNone},
    {"", "Kerberos Authentication Service", kNone},
    {"", "Credential Validation", kNone},
};

// The setting column starts at column 42, the names indented by two.
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  // Text as wide as the column or wider still gets one space, so it cannot run into the setting.
  // "Logon" padded to 40 gets 35 spaces; the longest name in the table, with 38 characters, gets
  // 2.
  out.append(out.size() < width ? width - out.size() : 1, ' ');
  return out;
}

// Looks for an override in the state first and falls back to the table's default. The search goes
// by subcategory name alone, so the category plays no part, and an entry whose name matches no row
// has no effect on the output.
std::string setting_of(const StateDocument& document, const Subcategory& subcategory) {
  const auto area = document.find("audit_policy");
  // An area that is absent or is not an object counts as no overrides, so the defaults are printed
  // instead of an error.
  if (area != document.end() && area->is_object()) {
    for (const auto& [name, setting] : area->items()) {
      // A matching name whose value is not a string is passed over and the search goes on. The
      // first match with a string wins, and its text is printed as it stands.
      if (equal_ignoring_ascii_case(name, subcategory.name) && setting.is_string())
        return setting.get<std::string>();
    }
  }
  return std::string(subcategory.setting);
}

std::string policy_text(const StateDocument& document) {
  std::string out = "System audit policy\r\n" + padded("Category/Subcategory", 42) + "Setting\r\n";
  for (const auto& subcategory : kDefaultPolicy) {
    // Printed once per group, since only the first row of a group names its category.
    if (!subcategory.category.empty()) out += std::string(subcategory.category) + "\r\n";
    // Two spaces of indent and a name padded to 40 put the setting at the same offset, 42, as in
    // the heading line.
    out += "  " + padded(subcategory.name, 40) + setting_of(document, subcategory) + "\r\n";
  }
  return out;
}

class AuditpolTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "auditpol"; }

  // The checks run in a fixed order: arguments, then state, then elevation. A wrong command line
  // thus gives the usage error even when the state cannot be read or the caller is not elevated.
  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    const auto& args = request.args;
    // Exactly two arguments are accepted, in this order and in any case: "/GET /Category:*"
    // passes, while a single category such as "/category:System" does not.
    if (args.size() != 2 || !equal_ignoring_ascii_case(args[0], "/get") ||
        !equal_ignoring_ascii_case(args[1], "/category:*"))
      return ToolOutput{kBadParameterCode, kBadParameter, ""};
    auto document = state.read();
    // An unreadable state is reported as a tool that could not start, not as output with an exit
    // code, so it stays distinct from auditpol's own errors.
    if (!document) return std::unexpected(ToolError{ToolFailure::CannotStart, document.error()});
    // A state that does not mention elevation counts as not elevated.
    if (!document->value("elevated", false)) return ToolOutput{kNotHeldCode, kNotHeld, ""};
    return ToolOutput{0, policy_text(*document), ""};
  }
};

}  // namespace

std::unique_ptr<EmulatedTool> make_auditpol_tool() {
  return std::make_unique<AuditpolTool>();
}

}  // namespace hx::platform::emulated_windows
