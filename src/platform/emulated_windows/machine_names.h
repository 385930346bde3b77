#pragma once
// The names the emulated host answers with: the computer's and the running user's.

#include <string>

#include "platform/emulated_windows/state.h"

namespace hx::platform::emulated_windows {

// The "computer" area's name ({"computer": {"name": "DESKTOP-7Q2M4KD"}}), else this machine's
// host name ("localhost" when it has none).
std::string computer_name(const StateDocument& document);
// This machine's host name as Windows prints a NetBIOS name: upper case.
std::string machine_name_upper();
// The computer's name as `wmic` writes its node: upper case.
std::string computer_name_upper(const StateDocument& document);
// The login name of the user the program runs as; none when the system does not know it.
std::string login_name();

}  // namespace hx::platform::emulated_windows
