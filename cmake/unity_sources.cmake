# Unity builds: a target's sources compiled a few files to a generated unit, so that the headers
# and instantiations they share (the standard library, JSON, fmt, GoogleTest) are compiled once
# per unit instead of once per file. A unit names its files by their path below a folder the
# target includes from, so it is the same text in every clone and a compiler cache hits across
# clones. Files of one unit share a scope: names in their anonymous namespaces must differ.
option(HALVORIX_UNITY "Compile the program's libraries and the tests a few files to a unit" ON)
set(HX_UNITY_BATCH 8)
# Sources, by path below their root, that must compile on their own (each with its reason where
# it is listed).
set(HX_UNITY_ALONE "")

# halvorix_unity_sources(<out-var> <name> <root> <source>...): the sources under <root> as units
# ${CMAKE_CURRENT_BINARY_DIR}/unity/<name>_<n>.cpp, or the sources themselves when unity builds
# are off.
function(halvorix_unity_sources out name root)
  set(sources ${ARGN})
  if(NOT HALVORIX_UNITY)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(units "")
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH relative ${root} ${source})
    if(relative IN_LIST HX_UNITY_ALONE)
      list(REMOVE_ITEM sources ${source})
      list(APPEND units ${source})
    endif()
  endforeach()
  list(SORT sources)
  list(LENGTH sources count)
  set(first 0)
  while(first LESS count)
    math(EXPR unit_index "${first} / ${HX_UNITY_BATCH}")
    list(SUBLIST sources ${first} ${HX_UNITY_BATCH} batch)
    set(text "// Generated: ${HX_UNITY_BATCH} files to a unit.\n")
    foreach(source IN LISTS batch)
      file(RELATIVE_PATH relative ${root} ${source})
      string(APPEND text "#include \"${relative}\"\n")
    endforeach()
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${unit_index}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "${text}" @ONLY)
    list(APPEND units ${unit})
    math(EXPR first "${first} + ${HX_UNITY_BATCH}")
  endwhile()
  set(${out} ${units} PARENT_SCOPE)
endfunction()
