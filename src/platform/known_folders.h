#pragma once
// Well-known per-user folders. On Linux each comes from the Windows-style variable when it is set
// (so tests and scripts can point the program anywhere), else from its XDG equivalent.

#include <filesystem>

namespace hx::platform {

enum class KnownFolder {
  AppData,       // APPDATA, else $XDG_CONFIG_HOME, else ~/.config
  LocalAppData,  // LOCALAPPDATA, else $XDG_DATA_HOME, else ~/.local/share
  Temp,          // TEMP, else $TMPDIR, else /tmp
  UserProfile,   // USERPROFILE, else $HOME
};

std::filesystem::path known_folder(KnownFolder folder);

}  // namespace hx::platform
