#pragma once
// The user's settings and module switches, with the JSON form shared by replies, arguments
// and the stored setting "app_settings".

#include <cstddef>
#include <string>
#include <tuple>

#include "ipc/bounded.h"
#include "ipc/schema.h"

namespace hx::core {

// The longest theme name a caller may store (bytes).
inline constexpr std::size_t kMaxThemeName = 4096;

struct ModulesEnabled {
  bool scanner = true;
  bool firewall = true;
  bool encryption = true;
  bool vulnerability = true;
  bool network = true;
  bool vpn = true;
  bool agent = true;
};
HX_RECORD(ModulesEnabled, scanner, firewall, encryption, vulnerability, network, vpn, agent);

struct AppSettings {
  ipc::Bounded<std::string, kMaxThemeName> theme = std::string("dark");
  bool auto_start = false;
  bool real_time_protection = true;
  bool auto_update = true;
  bool notifications_enabled = true;
  bool scan_on_startup = false;
  ModulesEnabled modules_enabled;
};
HX_RECORD(AppSettings, theme, auto_start, real_time_protection, auto_update, notifications_enabled,
          scan_on_startup, modules_enabled);

}  // namespace hx::core
