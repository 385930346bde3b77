#pragma once
// What a tray event does to the window "main".

#include <span>
#include <string>

namespace hx::shell {

enum class TrayEventKind { MenuItem, LeftClick, RightClick, DoubleClick };

struct TrayEvent {
  TrayEventKind kind;
  std::string menu_id;  // MenuItem only: "show", "hide", "quit", ...
};

enum class TrayAction { None, Show, Hide, Quit };

// "quit" ends the process, "show" and a left click show and focus the window, "hide" hides
// it; ids are compared exactly and anything else does nothing.
TrayAction handle_tray_event(const TrayEvent& event);

struct TrayMenuItem {
  std::string id;  // empty for the separator
  std::string label;
};

// "Show Window", "Hide Window", a separator, "Quit".
std::span<const TrayMenuItem> tray_menu();

}  // namespace hx::shell
