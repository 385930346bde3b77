#pragma once
// The desktop start-up tasks, run on the main thread before the window is built.

#include <iosfwd>

#include "platform/standard_streams.h"

namespace hx::core {

// Opens the local database. A failure is written to `warnings` as "Warning: Failed to initialize
// database: " and the error, and the program goes on without a database.
void open_database_at_startup(std::ostream& progress = platform::standard_output(),
                              std::ostream& warnings = platform::standard_error());

}  // namespace hx::core
