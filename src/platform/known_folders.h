#pragma once
// Well-known per-user folders. On Linux each comes from the Windows-style variable when it is set
// (so tests and scripts can point the program anywhere), else from its XDG equivalent.

#include <filesystem>
#include <optional>
#include <string_view>

namespace hx::platform {

enum class KnownFolder {
  AppData,       // APPDATA, else $XDG_CONFIG_HOME, else ~/.config
  LocalAppData,  // LOCALAPPDATA, else $XDG_DATA_HOME, else ~/.local/share
  Temp,          // TEMP, else $TMPDIR, else /tmp
  UserProfile,   // USERPROFILE, else $HOME
  // The XDG download folder ($XDG_DOWNLOAD_DIR, else its line in user-dirs.dirs of the XDG
  // configuration folder) when it is a folder, else the user profile.
  Download,
};

std::filesystem::path known_folder(KnownFolder folder);

// The folder that the line `name="value"` of a user-dirs.dirs text names: an absolute value, or
// one starting "$HOME/" taken under `home`, as xdg-user-dirs writes them ("\" escapes the next
// character). The last such line counts; none, or a value of another form, gives nothing.
[[nodiscard]] std::optional<std::filesystem::path> xdg_user_dir(std::string_view user_dirs,
                                                                std::string_view name,
                                                                const std::filesystem::path& home);

}  // namespace hx::platform
