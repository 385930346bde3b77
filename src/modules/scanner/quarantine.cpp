#include "modules/scanner/quarantine.h"

#include <system_error>

#include <fmt/format.h>

#include "core/text/unicode_text.h"
#include "modules/scanner/scan_state.h"
#include "platform/file_move.h"
#include "platform/known_folders.h"
#include "platform/private_files.h"

namespace hx::scanner {
namespace {

constexpr std::string_view kSuffix = ".quarantined";
// Past this many clashes of one name the file stays where it is.
constexpr int kMaxNameAttempts = 1000;

std::string quarantined_base_name(const std::filesystem::path& file) {
  std::string name = file.filename().string();
  if (name.empty() || !core::is_valid_utf8(name)) return "unknown";
  return name;
}

std::string candidate_name(const std::string& base, int attempt) {
  if (attempt == 1) return base + std::string(kSuffix);
  return fmt::format("{} ({}){}", base, attempt, kSuffix);
}

// The file is gone from its place and present in the folder only when this answers true.
bool move_into(const std::filesystem::path& folder, const std::filesystem::path& file,
               const platform::FileIdentity& identity) {
  const std::string base = quarantined_base_name(file);
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    switch (platform::move_file_into(file, identity, folder, candidate_name(base, attempt))) {
      case platform::MoveOutcome::Moved:
        return true;
      case platform::MoveOutcome::DestinationTaken:
        continue;
      case platform::MoveOutcome::CopiedSourceKept: {
        // The original stayed, so the copy would only pile up with every retry.
        std::error_code ignored;
        std::filesystem::remove(folder / candidate_name(base, attempt), ignored);
        return false;
      }
      case platform::MoveOutcome::NotTheSameFile:
      case platform::MoveOutcome::Failed:
        return false;
    }
  }
  return false;
}

}  // namespace

std::filesystem::path quarantine_folder() {
  return platform::known_folder(platform::KnownFolder::LocalAppData) / "HalvorixSuite" /
         "quarantine";
}

std::expected<std::uint32_t, std::string> quarantine_threats(
    const std::vector<std::string>& threat_ids) {
  const std::filesystem::path folder = quarantine_folder();
  if (auto made = platform::make_private_folder(folder); !made)
    return std::unexpected("Failed to create quarantine dir: " + made.error());
  QuarantineCandidates candidates = quarantine_candidates(threat_ids);
  std::vector<std::string> moved;
  for (const auto& [threat, file, identity] : candidates.threats) {
    // Only the regular file that was examined is moved: not a link, not whatever took its name
    // or its folder's place since.
    if (identity && move_into(folder, file, *identity)) moved.push_back(threat.id);
  }
  mark_quarantined(candidates.scan_id, moved);
  return static_cast<std::uint32_t>(moved.size());
}

}  // namespace hx::scanner
