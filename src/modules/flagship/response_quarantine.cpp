/*
 * Moves a checked file into the quarantine folder under a name made of the current time and its
 * old name. The move itself reports whether the name was taken, and only that outcome leads to
 * another try with a numbered name; each other outcome ends the action with a success or a reason.
 */
#include "modules/flagship/response_quarantine.h"

#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "core/text/unicode_text.h"
#include "platform/clock.h"
#include "platform/known_folders.h"
#include "platform/private_files.h"
#include "platform/process_context.h"

namespace hx::flagship {
namespace {

namespace fs = std::filesystem;

// Past this many files of one name in one second the file stays where it is.
constexpr int kMaxNameAttempts = 1000;

// Cut to whole seconds, so that no fraction gets into the file name: 15:30:07.9 on 10 February
// 2026 gives 20260210153007.
std::string time_stamp() {
  const auto now = std::chrono::floor<std::chrono::seconds>(platform::clock().now());
  return fmt::format("{:%Y%m%d%H%M%S}", now);
}

CommandOutcome moved(bool copied, const fs::path& destination) {
  const std::string how = copied ? "Copied+deleted to " : "Moved to ";
  return {true, how + core::display_text(destination)};
}

}  // namespace

fs::path response_quarantine_folder() {
  auto local = platform::environment_value("LOCALAPPDATA");
  const fs::path base = local && !local->empty() && core::is_valid_utf8(*local)
                            ? fs::path(*local)
                            : platform::known_folder(platform::KnownFolder::Temp);
  return base / "Halvorix" / "quarantine";
}

std::string quarantine_name(const std::string& stamp, const std::string& file_name, int attempt) {
  if (attempt == 1) return fmt::format("{}_{}.quarantined", stamp, file_name);
  return fmt::format("{}_{} ({}).quarantined", stamp, file_name, attempt);
}

CommandOutcome quarantine_file(const QuarantineTarget& target, const fs::path& folder) {
  (void)platform::make_private_folder(folder);  // a failure shows in the move below
  // Taken once, so that all attempts share one stamp and differ only in their number.
  const std::string stamp = time_stamp();
  const std::string file_name = target.file.filename().string();
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string name = quarantine_name(stamp, file_name, attempt);
    bool copied = false;
    // The identity found by the target check goes along with the path, so that another file put
    // there since then can be told apart.
    switch (platform::move_file_into(target.file, target.identity, folder, name, &copied)) {
      case platform::MoveOutcome::Moved:
        return moved(copied, folder / name);
      case platform::MoveOutcome::DestinationTaken:
        // Continues the for loop, not the switch: after "<stamp>_a.exe.quarantined" comes
        // "<stamp>_a.exe (2).quarantined".
        continue;
      // The original is still in place, so the copy is taken away rather than leaving the file in
      // two places. The error code overload keeps a failed removal from throwing, and the action
      // reports failure either way.
      case platform::MoveOutcome::CopiedSourceKept: {
        std::error_code ignored;
        fs::remove(folder / name, ignored);
        return {false, "Failed to quarantine: the original could not be deleted"};
      }
      case platform::MoveOutcome::NotTheSameFile:
        return {false, "Failed to quarantine: the file changed while it was being moved"};
      case platform::MoveOutcome::Failed:
        return {false, "Failed to quarantine: the file could not be moved or copied"};
    }
  }
  return {false, "Failed to quarantine: too many quarantined files of that name"};
}

}  // namespace hx::flagship
