# Writes the SQL scripts of migrations/ into a C++ source as raw string literals, in file-name
# order, so the program never reads them from disk. Run with -DSOURCE_DIR=... -DOUTPUT=...
file(GLOB scripts "${SOURCE_DIR}/*.sql")
list(SORT scripts)

set(delimiter "hxsql")
set(entries "")
foreach(script IN LISTS scripts)
  get_filename_component(name "${script}" NAME_WLE)
  file(READ "${script}" sql)
  string(FIND "${sql}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${script} contains the raw-string delimiter )${delimiter}\"")
  endif()
  string(APPEND entries "    {\"${name}\", R\"${delimiter}(${sql})${delimiter}\"},\n")
endforeach()

set(content "// Generated from migrations/*.sql by cmake/embed_migrations.cmake; do not edit.
#include \"core/storage/migrations.h\"

namespace hx::core {

std::span<const Migration> builtin_migrations() {
  static constexpr Migration kMigrations[] = {
${entries}  };
  return kMigrations;
}

}  // namespace hx::core
")

file(WRITE "${OUTPUT}" "${content}")
