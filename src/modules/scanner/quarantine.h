#pragma once
// Moving the files of detected threats into the user's quarantine folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace hx::scanner {

// HalvorixSuite/quarantine under the local application-data folder.
std::filesystem::path quarantine_folder();

// Moves the file of each chosen threat of the current scan (all when `threat_ids` is empty) that
// is still "detected" and whose file exists into the quarantine folder as "<name>.quarantined",
// choosing "<name> (2).quarantined" and so on rather than replacing a file already there. Marks
// the moved ones "quarantined" and answers how many moved. Fails with "Failed to create
// quarantine dir: " and the system's reason, touching nothing.
[[nodiscard]] std::expected<std::uint32_t, std::string> quarantine_threats(
    const std::vector<std::string>& threat_ids);

}  // namespace hx::scanner
