/*
 * Hands out paths that the build supplies as macros, so they are fixed when this unit is compiled.
 */
#include "support/source_paths.h"

namespace hx::test {

std::filesystem::path fixtures_dir() {
  return HX_FIXTURES_DIR;
}

std::filesystem::path source_dir() {
  return HX_SOURCE_DIR;
}

std::filesystem::path fake_nvml_library() {
  return HX_FAKE_NVML;
}

std::filesystem::path memory_probe_program() {
  return HX_MEMORY_PROBE;
}

}  // namespace hx::test
