// `net session`, `net accounts`, `net user` and `net user guest`. `net session` answers whether the
// process runs as administrator (listing the sessions needs that right); the other two read the
// "accounts" area, the local account policy and the Guest account, which starts as a fresh
// Windows 11 machine has them, and `net user` lists its "users" (a fresh machine's built-in
// accounts and the running user's login name). A test seeds other values with
//
//   {"accounts": {"minimum_password_length": 8, "lockout_threshold": 0, "guest_active": true,
//                 "users": ["Administrator", "John Smith"]}}
//
// Every other form prints the command's syntax.

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/emulated_windows/emulated_tool.h"
#include "platform/emulated_windows/machine_names.h"

namespace hx::platform::emulated_windows {
namespace {

constexpr const char* kNoSessions = "There are no entries in the list.\r\n\r\n";
constexpr const char* kNetAccessDenied =
    "System error 5 has occurred.\r\n\r\nAccess is denied.\r\n\r\n";
constexpr const char* kSyntax =
    "The syntax of this command is:\r\n"
    "\r\n"
    "NET\r\n"
    "    [ ACCOUNTS | COMPUTER | CONFIG | CONTINUE | FILE | GROUP | HELP |\r\n"
    "      HELPMSG | LOCALGROUP | PAUSE | SESSION | SHARE | START |\r\n"
    "      STATISTICS | STOP | TIME | USE | USER | VIEW ]\r\n"
    "\r\n";
constexpr const char* kNoSuchUser =
    "The user name could not be found.\r\n\r\nMore help is available by typing NET HELPMSG "
    "2221.\r\n\r\n";
constexpr const char* kNetCompleted = "The command completed successfully.\r\n\r\n";

constexpr const char* kAccountsArea = "accounts";

// What a fresh Windows 11 machine ships with.
struct AccountPolicy {
  // These members are also the fallback for each seeded value that is missing or of the wrong
  // kind. A lockout threshold of 0 means accounts are never locked.
  std::uint64_t minimum_password_length = 0;
  std::uint64_t lockout_threshold = 10;
  bool guest_active = false;
};

// Starts from the shipped values and overwrites them one by one, so a partly seeded area is
// enough.
AccountPolicy account_policy(const StateDocument& document) {
  AccountPolicy policy;
  auto area = document.find(kAccountsArea);
  if (area == document.end() || !area->is_object()) return policy;
  // A member of the wrong kind keeps the shipped value.
  auto read = [&](const char* key, auto& value) {
    auto member = area->find(key);
    if (member == area->end()) return;
    // The target's type picks the check at compile time. `value` is deduced as a reference, so the
    // type is decayed before it is compared with bool.
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>) {
      if (member->is_boolean()) value = member->template get<bool>();
    } else {
      // Only unsigned integers are taken: 8 is read, while -1, 8.5 and "8" leave the default in
      // place.
      if (member->is_number_unsigned()) value = member->template get<std::uint64_t>();
    }
  };
  read("minimum_password_length", policy.minimum_password_length);
  read("lockout_threshold", policy.lockout_threshold);
  read("guest_active", policy.guest_active);
  return policy;
}

// A label padded to net's value column.
std::string line(std::string_view label, const std::string& value, std::size_t column) {
  std::string text(label);
  // "Lockout threshold:" has 18 characters, so at column 54 it gets 36 spaces. A label that
  // reaches the column still gets one space, which keeps it apart from its value.
  text.append(text.size() < column ? column - text.size() : 1, ' ');
  return text + value + "\r\n";
}

// Only the minimum password length and the lockout threshold come from the policy; the other rows
// are fixed text.
std::string accounts_text(const AccountPolicy& policy) {
  constexpr std::size_t kColumn = 54;
  // A threshold of 0 is shown as a word, not a number: 0 prints "Never" and 10 prints "10".
  const std::string threshold =
      policy.lockout_threshold == 0 ? "Never" : std::to_string(policy.lockout_threshold);
  return line("Force user logoff how long after time expires?:", "Never", kColumn) +
         line("Minimum password age (days):", "0", kColumn) +
         line("Maximum password age (days):", "42", kColumn) +
         line("Minimum password length:", std::to_string(policy.minimum_password_length), kColumn) +
         line("Length of password history maintained:", "None", kColumn) +
         line("Lockout threshold:", threshold, kColumn) +
         line("Lockout duration (minutes):", "10", kColumn) +
         line("Lockout observation window (minutes):", "10", kColumn) +
         line("Computer role:", "WORKSTATION", kColumn) + kNetCompleted;
}

// The "Account active" row is the only one that follows the state. Rows with an empty value are
// still padded to the column, so they end in spaces before the line break.
std::string guest_text(const AccountPolicy& policy) {
  constexpr std::size_t kColumn = 29;
  return line("User name", "Guest", kColumn) + line("Full Name", "", kColumn) +
         line("Comment", "Built-in account for guest access to the computer/domain", kColumn) +
         line("User's comment", "", kColumn) +
         line("Country/region code", "000 (System Default)", kColumn) +
         line("Account active", policy.guest_active ? "Yes" : "No", kColumn) +
         line("Account expires", "Never", kColumn) + "\r\n" +
         line("Password last set", "Never", kColumn) + line("Password expires", "Never", kColumn) +
         line("Password changeable", "Never", kColumn) + line("Password required", "No", kColumn) +
         line("User may change password", "No", kColumn) + "\r\n" +
         line("Workstations allowed", "All", kColumn) + line("Logon script", "", kColumn) +
         line("User profile", "", kColumn) + line("Home directory", "", kColumn) +
         line("Last logon", "Never", kColumn) + "\r\n" +
         line("Logon hours allowed", "All", kColumn) + "\r\n" +
         line("Local Group Memberships", "*Guests               ", kColumn) +
         line("Global Group memberships", "*None                 ", kColumn) + kNetCompleted;
}

// A seeded array replaces the built-in names completely: the login name is not added to it, and an
// empty array gives an empty list. Members that are not strings are dropped.
std::vector<std::string> user_names(const StateDocument& document) {
  auto area = document.find(kAccountsArea);
  if (area != document.end() && area->is_object() && area->contains("users") &&
      (*area)["users"].is_array()) {
    std::vector<std::string> names;
    for (const auto& name : (*area)["users"])
      if (name.is_string()) names.push_back(name.get<std::string>());
    return names;
  }
  std::vector<std::string> names{"Administrator", "DefaultAccount", "Guest", "WDAGUtilityAccount"};
  // login_name() returns an empty string for a user the system does not know, which would
  // otherwise show up as a blank entry.
  if (auto login = login_name(); !login.empty()) names.push_back(login);
  return names;
}

// Names in case-insensitive order, each padded to 25 columns, three a line.
std::string users_text(const StateDocument& document) {
  constexpr std::size_t kColumn = 25;
  auto names = user_names(document);
  // Lower-casing both sides keeps "alice" ahead of "Bob"; plain byte order would put every capital
  // letter first.
  std::ranges::sort(names, [](const std::string& a, const std::string& b) {
    return ascii_lower(a) < ascii_lower(b);
  });
  std::string out = "\r\nUser accounts for \\\\" + computer_name(document) + "\r\n\r\n" +
                    std::string(79, '-') + "\r\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += names[i];
    // "Administrator" has 13 characters and gets 12 spaces. A name of 25 or more gets a single
    // space, so its row shifts but the names stay apart.
    out.append(names[i].size() < kColumn ? kColumn - names[i].size() : 1, ' ');
    // A row ends after every third name and after the last one. Five names break after indexes 2
    // and 4; with six, index 5 meets both conditions but still gives one break. An empty list
    // prints no row at all.
    if (i % 3 == 2 || i + 1 == names.size()) out += "\r\n";
  }
  return out + kNetCompleted;
}

// Shared by the subcommands so that a state that cannot be read always surfaces as a failure to
// start, carrying the state's own reason.
[[nodiscard]] ToolResult unreadable(const std::string& reason) {
  return std::unexpected(ToolError{ToolFailure::CannotStart, reason});
}

// Holds no data of its own: each run picks a subcommand from the arguments and asks the state
// passed in. The subcommands only read, so nothing here changes the state.
class NetTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "net"; }

  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    const auto& args = request.args;
    // The argument count is part of each match, so "net accounts" followed by any option falls
    // through to the syntax text. "user" is matched twice because one more argument turns the list
    // into a single account.
    if (args.size() == 1 && equal_ignoring_ascii_case(args[0], "session")) return session(state);
    if (args.size() == 1 && equal_ignoring_ascii_case(args[0], "accounts")) return accounts(state);
    if (args.size() == 1 && equal_ignoring_ascii_case(args[0], "user")) return users(state);
    if (args.size() == 2 && equal_ignoring_ascii_case(args[0], "user")) return user(args[1], state);
    return ToolOutput{1, kSyntax, ""};
  }

 private:
  // The right decides the whole answer: an elevated process gets an empty session list with exit
  // code 0, any other gets the access error on standard error with exit code 2. Callers can thus
  // tell the two apart by the exit code alone.
  [[nodiscard]] static ToolResult session(EmulatedState& state) {
    auto elevated = state.elevated();
    if (!elevated) return unreadable(elevated.error());
    if (*elevated) return ToolOutput{0, kNoSessions, ""};
    return ToolOutput{2, "", kNetAccessDenied};
  }

  [[nodiscard]] static ToolResult accounts(EmulatedState& state) {
    auto document = state.read();
    if (!document) return unreadable(document.error());
    return ToolOutput{0, accounts_text(account_policy(*document)), ""};
  }

  [[nodiscard]] static ToolResult users(EmulatedState& state) {
    auto document = state.read();
    if (!document) return unreadable(document.error());
    return ToolOutput{0, users_text(*document), ""};
  }

  [[nodiscard]] static ToolResult user(const std::string& name, EmulatedState& state) {
    // The name is compared before the state is read, so this answer does not depend on the state
    // being readable.
    if (!equal_ignoring_ascii_case(name, "guest")) return ToolOutput{2, "", kNoSuchUser};
    auto document = state.read();
    if (!document) return unreadable(document.error());
    // Uses the same policy reader as `net accounts`, so both commands fall back to the same
    // shipped values.
    return ToolOutput{0, guest_text(account_policy(*document)), ""};
  }
};

}  // namespace

std::unique_ptr<EmulatedTool> make_net_tool() {
  return std::make_unique<NetTool>();
}

}  // namespace hx::platform::emulated_windows
