/*
 * Opens the local database at start-up and turns both a returned error and a thrown standard
 * exception into one warning line, so neither stops the program from starting.
 */
#include "core/startup/desktop_startup.h"

#include <exception>
#include <ostream>
#include <string>

#include "core/storage/database.h"

namespace hx::core {
namespace {

void warn(std::ostream& warnings, const std::string& error) {
  warnings << "Warning: Failed to initialize database: " << error << std::endl;
}

}  // namespace

void open_database_at_startup(std::ostream& progress, std::ostream& warnings) {
  try {
    if (auto opened = open_database(progress); !opened) warn(warnings, opened.error());
  } catch (const std::exception& e) {
    warn(warnings, e.what());
  }
}

}  // namespace hx::core
