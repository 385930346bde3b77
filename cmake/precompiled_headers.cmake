# Precompiled headers: what nearly every unit of a layer includes, parsed once per build instead
# of once per unit. The program's libraries share one set (owned by hx_platform), the tests
# another (owned by hx_test_support); a target that reuses a set gets it as if it were the first
# include of each of its units, so a header's own includes still decide whether it compiles
# without them (the build-rule probes compile without any).
set(HX_PRECOMPILED_STD
  <algorithm> <array> <atomic> <charconv> <chrono> <cstddef> <cstdint> <cstring> <expected>
  <filesystem> <functional> <map> <memory> <mutex> <optional> <shared_mutex> <span>
  <string> <string_view> <system_error> <tuple> <utility> <vector>)
# JSON comes with the declarations that keep its one compiled copy the only one.
set(HX_PRECOMPILED_PROGRAM ${HX_PRECOMPILED_STD} <fmt/format.h> [["platform/json_instances.h"]])
set(HX_PRECOMPILED_TESTS ${HX_PRECOMPILED_PROGRAM}
  <fstream> <sstream> <thread> <gtest/gtest.h>)

# Measured on the sanitizer build: GCC's precompiled header (over 130 MB with debug information
# and the sanitizers) costs more to load in every unit than it saves in parsing, while Clang's
# saves. On by default with Clang alone.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(HX_PCH_DEFAULT ON)
else()
  set(HX_PCH_DEFAULT OFF)
endif()
option(HALVORIX_PCH "Use precompiled headers" ${HX_PCH_DEFAULT})

# halvorix_precompile(<target> PROGRAM|TESTS): <target> owns that set.
function(halvorix_precompile target set)
  if(HALVORIX_PCH)
    target_precompile_headers(${target} PRIVATE ${HX_PRECOMPILED_${set}})
  endif()
endfunction()

# halvorix_reuse_precompiled(<target> <owner>): <target> compiles with <owner>'s set.
function(halvorix_reuse_precompiled target owner)
  if(HALVORIX_PCH)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
