/*
 * Loads a stored netstat output for the network tests and reports a test failure if it is empty.
 */
#include "network_test_support.h"

#include <filesystem>

#include "support/source_paths.h"
#include "support/temp_folder.h"

namespace hx::test {

std::string netstat_fixture(const std::string& name) {
  const auto file = test::fixtures_dir() / "netstat" / name;
  std::string text = read_file(file);
  if (text.empty()) ADD_FAILURE() << "no fixture " << file;
  return text;
}

}  // namespace hx::test
