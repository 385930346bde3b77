# Include rules that the include roots cannot enforce, checked over the sources:
#   - a records header (`*_records.h`) includes "ipc/schema.h" of the command machinery, and
#     "ipc/json.h" only when a member is a Json value, "ipc/bounded.h" (plain value types) only
#     when a member is bounded; readers, writers and the registry stay out,
#     so that every unit using a record does not pay for them;
#   - feature modules reach the operating system only through src/platform: no <sys/...>,
#     <arpa/...> or <unistd.h> under src/modules, no path's native() text (a wide string on
#     Windows; take string()), and no reach into a lower layer's detail:: namespace;
#   - JSON is included through "platform/json_instances.h", whose declarations keep the one
#     compiled copy of the value type the only one.
# cmake -DSOURCE_DIR=<src> -P include_rules.cmake; each breach is one line, and any fails.
set(breaches "")

file(GLOB_RECURSE records_headers ${SOURCE_DIR}/*_records.h)
foreach(header IN LISTS records_headers)
  file(READ ${header} text)
  string(REGEX MATCHALL "#include \"ipc/[a-z_]+\\.h\"" ipc_includes "${text}")
  foreach(include IN LISTS ipc_includes)
    string(REGEX REPLACE "#include \"(ipc/[a-z_]+\\.h)\"" "\\1" name "${include}")
    if(name STREQUAL "ipc/schema.h")
      continue()
    endif()
    if(name STREQUAL "ipc/json.h" AND text MATCHES "Json[ >]")
      continue()
    endif()
    if(name STREQUAL "ipc/bounded.h" AND text MATCHES "(Bounded<|WidenedFloat)")
      continue()
    endif()
    list(APPEND breaches "${header}: a records header includes ${name}")
  endforeach()
endforeach()

file(GLOB_RECURSE module_sources ${SOURCE_DIR}/modules/*.h ${SOURCE_DIR}/modules/*.cpp)
foreach(source IN LISTS module_sources)
  file(STRINGS ${source} system_includes REGEX "^#include <(sys/|arpa/|unistd\\.h)")
  foreach(include IN LISTS system_includes)
    list(APPEND breaches "${source}: a module includes ${include} (the system is reached through src/platform)")
  endforeach()
  file(STRINGS ${source} native_texts REGEX "\\.native\\(\\)")
  if(native_texts)
    list(APPEND breaches "${source}: a module takes a path's native() text (take string())")
  endif()
  file(STRINGS ${source} detail_reaches REGEX "detail::")
  if(detail_reaches)
    list(APPEND breaches "${source}: a module reaches into a detail:: namespace")
  endif()
endforeach()

file(GLOB_RECURSE all_sources ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
foreach(source IN LISTS all_sources)
  if(source MATCHES "/platform/json_instances\\.h$")
    continue()
  endif()
  file(STRINGS ${source} json_includes REGEX "^#include <nlohmann/json\\.hpp>")
  if(json_includes)
    list(APPEND breaches "${source}: includes <nlohmann/json.hpp> (include \"platform/json_instances.h\")")
  endif()
endforeach()

foreach(breach IN LISTS breaches)
  message("${breach}")
endforeach()
list(LENGTH breaches count)
if(count)
  message(FATAL_ERROR "include rules broken: ${count}")
endif()
