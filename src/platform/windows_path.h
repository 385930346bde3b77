#pragma once
// Windows paths that the product tests for itself, such as the installation folders of the
// programs it drives. On Linux drive C: is the folder `drive_c` beside the emulated Windows
// state, so a test or a user can "install" a Windows program by placing a file there; no other
// drive exists.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hx::platform {

// The folder that stands for drive C: beside an emulated Windows state file.
std::filesystem::path drive_c_beside(const std::filesystem::path& state_file);

// Where drive C: lies for the process-wide checks below; the emulated Windows host sets it when
// it is installed. Until then, or after an empty folder is set, no Windows path exists.
void set_drive_c_folder(std::filesystem::path folder);

// The drive a Windows path "X:\..." names (either slash), as an upper-case letter; none for a path
// of any other form.
[[nodiscard]] std::optional<char> windows_drive_letter(std::string_view windows_path);

// The folder on this machine that a Windows path "C:\..." (either slash, either case of the
// letter) names under `drive_c`; none for another drive, a relative path, or a ".." component.
[[nodiscard]] std::optional<std::filesystem::path> path_under_drive_c(
    const std::filesystem::path& drive_c, std::string_view windows_path);

// The Windows path "C:\\..." that `path` names on this machine when it lies in `drive_c`, judged
// after making both absolute and resolving "." and ".." (links are not followed); none elsewhere.
[[nodiscard]] std::optional<std::string> windows_form_under(const std::filesystem::path& drive_c,
                                                            const std::filesystem::path& path);
// The same for the process-wide drive C:; none until the emulated Windows host is installed.
[[nodiscard]] std::optional<std::string> windows_form_of(const std::filesystem::path& path);
// The place on this machine that a Windows path names under the set drive C:; none before drive
// C: is set, and none where path_under_drive_c names none.
[[nodiscard]] std::optional<std::filesystem::path> windows_path_on_host(
    std::string_view windows_path);

// Whether anything exists at the Windows path (a link counts as itself, whatever it points to).
bool windows_path_exists(std::string_view windows_path);

}  // namespace hx::platform
