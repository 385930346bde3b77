/*
 * Looks a file up in a fixed table by lower-casing its name and path and searching both for each
 * row's pattern, the first hit deciding.
 */
#include "modules/agent/file_risk.h"

#include <array>

#include "core/text/unicode_text.h"

namespace hx::agent {
namespace {

struct RiskRow {
  std::string_view pattern;
  FileRisk risk;
};

// The order of the rows is part of the result, since one text can contain several patterns:
// "setup.exe.bat" gets the ".exe" row. Patterns must be lower case, because they are compared with
// lowered text.
constexpr std::array<RiskRow, 9> kRiskTable{{
    {"autorun.inf", {"medium", "Auto-run files can be used by malware"}},
    {".exe", {"low", "Executable files should be scanned"}},
    {".bat", {"medium", "Batch files can execute malicious commands"}},
    {".cmd", {"medium", "Command files can execute malicious commands"}},
    {".vbs", {"medium", "VBScript files can be used by malware"}},
    {".js", {"low", "JavaScript files can be used by malware"}},
    {".scr", {"high", "Screen saver files can be malware"}},
    {"desktop.ini", {"low", "System configuration file"}},
    {"thumbs.db", {"low", "Windows thumbnail cache"}},
}};

// Text that is not valid UTF-8 becomes empty. No pattern is empty, so it matches no row, and a
// file with such a name can still be found by its path.
std::string lowered_or_empty(std::string_view text) {
  return core::is_valid_utf8(text) ? core::unicode_lower(text) : std::string();
}

}  // namespace

std::optional<FileRisk> classify_file_risk(std::string_view name, std::string_view full_path) {
  const std::string lower_name = lowered_or_empty(name);
  const std::string lower_path = lowered_or_empty(full_path);
  for (const RiskRow& row : kRiskTable) {
    if (lower_name.find(row.pattern) != std::string::npos ||
        lower_path.find(row.pattern) != std::string::npos)
      return row.risk;
  }
  return std::nullopt;
}

}  // namespace hx::agent
