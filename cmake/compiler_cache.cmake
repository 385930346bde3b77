# Compiles through ccache when the machine has it, so that a second build of the same sources on
# this machine (a rebuild, another preset's shared files, a clone in another folder) is a cache hit.
#
# Paths are what differ between clones: ccache rewrites those below the source folder to relative
# ones (base_dir), the folder is mapped to "." in debug information and __FILE__ (so the compiled
# objects themselves carry no clone's path), and the working folder is then left out of the hash.
# Precompiled headers need the sloppiness below: their generated files are newer than the
# compiles that include them, and the time macros are never used here.
option(HALVORIX_CCACHE "Compile through ccache when it is installed" ON)
find_program(HALVORIX_CCACHE_PROGRAM ccache)
if(HALVORIX_CCACHE AND HALVORIX_CCACHE_PROGRAM)
  set(launcher
      env
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${HALVORIX_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
