#pragma once
// The desktop start-up tasks, run on the main thread before the window is built.

#include <iostream>
#include <ostream>

namespace hx::core {

// Opens the local database. A failure is written to `warnings` as "Warning: Failed to initialize
// database: " and the error, and the program goes on without a database.
void open_database_at_startup(std::ostream& progress = std::cout,
                              std::ostream& warnings = std::cerr);

}  // namespace hx::core
