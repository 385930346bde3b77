#pragma once
// Where the tests find the files that are not theirs: the checkout's fixtures and the helper
// programs the build makes. Only this file's unit knows the build's absolute paths, so every other
// unit compiles to the same object in any clone.

#include <filesystem>

namespace hx::test {

// tests/fixtures of the checkout.
std::filesystem::path fixtures_dir();
// The checkout itself.
std::filesystem::path source_dir();
// The stand-in NVIDIA Management Library (tests/fakes/fake_nvml.c).
std::filesystem::path fake_nvml_library();
// The child with memory of known kinds (tests/fakes/memory_probe_child.c).
std::filesystem::path memory_probe_program();

}  // namespace hx::test
