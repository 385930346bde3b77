#include "network_test_support.h"

#include <filesystem>

#include "support/temp_folder.h"

namespace hx::test {

std::string netstat_fixture(const std::string& name) {
  const auto file = std::filesystem::path(HX_FIXTURES_DIR) / "netstat" / name;
  std::string text = read_file(file);
  if (text.empty()) ADD_FAILURE() << "no fixture " << file;
  return text;
}

}  // namespace hx::test
