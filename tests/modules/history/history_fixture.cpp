/*
 * Loads the tool outputs that the history tests replay and supplies the fixed noon from which
 * their clock and expected times are reckoned.
 */
#include "history_fixture.h"

#include "platform/time_text.h"
#include "support/source_paths.h"

namespace hx::test {

std::string history_fixture(const std::string& name) {
  const auto path = test::fixtures_dir() / "history" / name;
  std::string text = read_file(path);
  if (text.empty()) ADD_FAILURE() << "no fixture " << path;
  return text;
}

platform::SystemTime history_noon() {
  return *platform::parse_rfc3339("2024-05-01T12:00:00Z");
}

}  // namespace hx::test
