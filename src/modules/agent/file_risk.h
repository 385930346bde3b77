#pragma once
// The table of risky or notable file names that the folder analysis reports.

#include <optional>
#include <string>
#include <string_view>

namespace hx::agent {

struct FileRisk {
  std::string_view severity;  // "low", "medium" or "high"
  std::string_view reason;
};

// The first row of the table whose pattern occurs in the lower-cased name or, failing that, in the
// lower-cased full path: a substring test, so package.json matches ".js" and every file below a
// folder named x.bat matches ".bat". `name` may be any bytes (not valid UTF-8: matched as empty);
// `full_path` is display text.
[[nodiscard]] std::optional<FileRisk> classify_file_risk(std::string_view name,
                                                         std::string_view full_path);

}  // namespace hx::agent
