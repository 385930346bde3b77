// `net session` answers whether the process runs as administrator; `net user` lists the accounts;
// other forms show the syntax.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/emulated_windows/tool_cases.h"
#include "support/temp_folder.h"

namespace hx::platform::emulated_windows {
std::unique_ptr<EmulatedTool> make_net_tool();

namespace {

// The same command gives 0 or 2 depending on the elevated flag alone, which is what makes it
// usable as a test for the right. The form is checked as well: a server name after "session" shows
// the syntax even when elevated, and "users" is not taken for "user".
TEST(EmulatedNet, SessionAnswersTheAdministratorRight) {
  auto net = make_net_tool();
  test::expect_tool_cases(*net, {
                                    {{"session"}, "session-elevated.txt", 0, test::elevated},
                                    {{"SESSION"}, "session-elevated.txt", 0, test::elevated},
                                    {{"session"}, "", 2},
                                    {{}, "syntax.txt", 1},
                                    {{"users"}, "syntax.txt", 1, test::elevated},
                                    {{"session", "\\\\server"}, "syntax.txt", 1, test::elevated},
                                });
}

TEST(EmulatedNet, UserListsTheAccountsThreeALine) {
  auto net = make_net_tool();
  test::expect_tool_cases(*net, {
                                    {{"user"},
                                     "user-list-seeded.txt",
                                     0,
                                     [](StateDocument& d) {
                                       // Fixed so that the expected text does not depend on the
                                       // machine that runs the test.
                                       d["computer"]["name"] = "DESKTOP-7Q2M4KD";
                                       // Listed out of alphabetical order and with a space in one
                                       // name, so the case also covers how names are arranged and
                                       // padded into columns.
                                       d["accounts"]["users"] = {"WDAGUtilityAccount", "Guest",
                                                                 "John Smith", "Administrator",
                                                                 "DefaultAccount"};
                                     }},
                                });
}

TEST(EmulatedNet, AFreshHostListsTheBuiltInAccountsAndTheRunningUser) {
  test::TempFolder folder;
  EmulatedState state(state_file_in(folder.path()));
  auto listed = make_net_tool()->run({"net", {"user"}}, state);
  ASSERT_TRUE(listed);
  // The space after each name ties the match to a whole column entry, so a longer name that merely
  // begins the same way does not count.
  for (const char* name : {"Administrator", "DefaultAccount", "Guest", "WDAGUtilityAccount"})
    EXPECT_TRUE(listed->stdout_text.contains(std::string(name) + " ")) << name;
  // The expected name is looked up through the effective user, since it differs from one machine
  // to the next.
  EXPECT_TRUE(listed->stdout_text.contains(::getpwuid(::geteuid())->pw_name));
}

TEST(EmulatedNet, ARefusedSessionSaysWhyOnStandardError) {
  auto net = make_net_tool();
  test::TempFolder folder;
  EmulatedState state(state_file_in(folder.path()));
  auto refused = net->run({"net", {"session"}}, state);
  // A refusal is still a result: the tool started and ended with an exit code, so the text is
  // found in its output and not in an error.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->stderr_text, "System error 5 has occurred.\r\n\r\nAccess is denied.\r\n\r\n");
}

// Assigns the whole "accounts" area, so members not named here are absent and the tool has to
// supply them.
void seeded_policy(StateDocument& d) {
  d["accounts"] = {{"minimum_password_length", 14}, {"lockout_threshold", 0}};
}

// No case here sets the elevated flag, so the account policy and the guest account can be read
// without the administrator right. For "user" with a name, only the guest account is answered with
// text; "administrator" gives 2. An option after "accounts" shows the syntax.
TEST(EmulatedNet, AccountsAndGuestFromTheAccountPolicy) {
  auto net = make_net_tool();
  test::expect_tool_cases(*net, {
                                    {{"accounts"}, "accounts-fresh.txt"},
                                    {{"ACCOUNTS"}, "accounts-seeded.txt", 0, seeded_policy},
                                    // A member of the wrong kind keeps the shipped value.
                                    {{"accounts"},
                                     "accounts-fresh.txt",
                                     0,
                                     [](StateDocument& d) {
                                       // A string stands where the tool expects a number; the
                                       // output must equal that of a fresh state.
                                       d["accounts"] = {{"lockout_threshold", "none"}};
                                     }},
                                    {{"user", "guest"}, "user-guest-inactive.txt"},
                                    {{"USER", "Guest"},
                                     "user-guest-active.txt",
                                     0,
                                     [](StateDocument& d) {
                                       // Without this member the guest account is shown as
                                       // inactive, as the case before it expects.
                                       d["accounts"] = {{"guest_active", true}};
                                     }},
                                    {{"user", "administrator"}, "", 2},
                                    {{"accounts", "/domain"}, "syntax.txt", 1},
                                });
}

}  // namespace
}  // namespace hx::platform::emulated_windows
