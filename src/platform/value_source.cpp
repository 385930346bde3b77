/*
 * Asks the runner installed at the time of the call whether it emulates a program, and words a
 * source for display.
 */
#include "platform/value_source.h"

#include "platform/tool_runner.h"

namespace hx::platform {

std::string_view value_source_text(ValueSource source) {
  switch (source) {
    case ValueSource::EmulatedWindowsHost:
      return "Emulated Windows host";
    case ValueSource::Configuration:
      return "Configuration";
    // Shares the final return, which also serves values outside the enum.
    case ValueSource::ThisComputer:
      break;
  }
  return "This computer";
}

ValueSource tool_source(std::string_view program) {
  return tool_runner().emulates(program) ? ValueSource::EmulatedWindowsHost
                                         : ValueSource::ThisComputer;
}

}  // namespace hx::platform
