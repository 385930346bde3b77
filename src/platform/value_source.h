#pragma once
// Where a value shown to the user comes from, said one way by every page and report: read off this
// computer, answered by the emulated Windows host (records of that host, not readings of this
// computer), or taken from configuration (a setting, not a measurement).

#include <string_view>

namespace hx::platform {

enum class ValueSource { ThisComputer, EmulatedWindowsHost, Configuration };

// "This computer", "Emulated Windows host", "Configuration".
std::string_view value_source_text(ValueSource source);

// The source of what `program` answers: the emulated Windows host when the installed tool runner
// answers it in process, else this computer.
ValueSource tool_source(std::string_view program);

}  // namespace hx::platform
