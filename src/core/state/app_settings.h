#pragma once
// The user's settings and module switches, with the JSON form shared by replies, arguments
// and the stored setting "app_settings".

#include <string>
#include <tuple>

#include "ipc/schema.h"

namespace hx::core {

struct ModulesEnabled {
  bool scanner = true;
  bool firewall = true;
  bool encryption = true;
  bool vulnerability = true;
  bool network = true;
  bool vpn = true;
  bool agent = true;
};

struct AppSettings {
  std::string theme = "dark";
  bool auto_start = false;
  bool real_time_protection = true;
  bool auto_update = true;
  bool notifications_enabled = true;
  bool scan_on_startup = false;
  ModulesEnabled modules_enabled;
};

}  // namespace hx::core

template <>
struct hx::ipc::RecordSchema<hx::core::ModulesEnabled> {
  using R = hx::core::ModulesEnabled;
  static constexpr std::string_view name = "ModulesEnabled";
  static constexpr auto fields() {
    return std::tuple{field("scanner", &R::scanner),
                      field("firewall", &R::firewall),
                      field("encryption", &R::encryption),
                      field("vulnerability", &R::vulnerability),
                      field("network", &R::network),
                      field("vpn", &R::vpn),
                      field("agent", &R::agent)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::core::AppSettings> {
  using R = hx::core::AppSettings;
  static constexpr std::string_view name = "AppSettings";
  static constexpr auto fields() {
    return std::tuple{field("theme", &R::theme),
                      field("auto_start", &R::auto_start),
                      field("real_time_protection", &R::real_time_protection),
                      field("auto_update", &R::auto_update),
                      field("notifications_enabled", &R::notifications_enabled),
                      field("scan_on_startup", &R::scan_on_startup),
                      field("modules_enabled", &R::modules_enabled)};
  }
};
