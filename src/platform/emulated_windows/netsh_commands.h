#pragma once
// The emulated netsh's commands of the "advfirewall" context: the profiles' settings and the
// firewall rules. Reading needs no rights; a change needs the state's elevated flag.

#include <span>
#include <string>

#include "platform/emulated_windows/netsh_replies.h"
#include "platform/emulated_windows/netsh_values.h"
#include "platform/emulated_windows/state.h"

namespace hx::platform::emulated_windows::netsh {

// "advfirewall show <profiles> [state]" and "advfirewall set <profiles> state on|off": `words`
// is the whole command line.
Reply show_profiles(const StateDocument& area, std::span<const std::string> words);
Reply set_profiles(StateDocument& document, std::span<const std::string> words);

// "advfirewall firewall show|add|delete rule ..." with the words after "rule" read as
// parameters; "set rule" takes the words after "rule" as they are, "new" among them.
Reply show_rules(const StateDocument& area, const Params& params);
Reply add_rule(StateDocument& document, const Params& params);
Reply delete_rules(StateDocument& document, const Params& params);
Reply set_rules(StateDocument& document, std::span<const std::string> words);

}  // namespace hx::platform::emulated_windows::netsh
