#pragma once
// The response actions' quarantine: files moved into a folder of their own (apart from the
// scans' quarantine), named by the time they came and never replacing one already there.

#include <filesystem>
#include <string>

#include "modules/flagship/flagship_records.h"
#include "modules/flagship/target_checks.h"

namespace hx::flagship {

// Halvorix/quarantine under LOCALAPPDATA, or under the temporary folder when LOCALAPPDATA is
// missing, empty or not UTF-8.
std::filesystem::path response_quarantine_folder();

// "<%Y%m%d%H%M%S>_<name>.quarantined", and from the second attempt on
// "<%Y%m%d%H%M%S>_<name> (<attempt>).quarantined".
std::string quarantine_name(const std::string& stamp, const std::string& file_name, int attempt);

// Moves the checked file into `folder`: "Moved to <path>" or, across volumes, "Copied+deleted to
// <path>". A copy whose original stays is removed again and the action fails.
[[nodiscard]] CommandOutcome quarantine_file(const QuarantineTarget& target,
                                             const std::filesystem::path& folder);

}  // namespace hx::flagship
