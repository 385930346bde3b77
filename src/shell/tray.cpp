/*
 * Maps tray events to window actions and supplies the menu; the ids "show", "hide" and "quit" must
 * be the same in both, or an item does nothing.
 */
#include "shell/tray.h"

namespace hx::shell {

TrayAction handle_tray_event(const TrayEvent& event) {
  switch (event.kind) {
    case TrayEventKind::LeftClick:
      return TrayAction::Show;
    case TrayEventKind::MenuItem:
      if (event.menu_id == "quit") return TrayAction::Quit;
      if (event.menu_id == "show") return TrayAction::Show;
      if (event.menu_id == "hide") return TrayAction::Hide;
      return TrayAction::None;
    // Right and double clicks end here.
    default:
      return TrayAction::None;
  }
}

// The items are static, so the span stays valid after the call.
std::span<const TrayMenuItem> tray_menu() {
  static const TrayMenuItem kItems[] = {
      {"show", "Show Window"}, {"hide", "Hide Window"}, {"", ""}, {"quit", "Quit"}};
  return kItems;
}

}  // namespace hx::shell
