#pragma once
// The schema's migrations, applied once each and in order by open_database.

#include <span>
#include <string_view>

namespace hx::core {

struct Migration {
  std::string_view name;    // recorded in the table `migrations` once the script has run
  std::string_view script;  // SQL statements, run one after another
};

// The scripts of migrations/*.sql, compiled into the program, in file-name order.
std::span<const Migration> builtin_migrations();

}  // namespace hx::core
