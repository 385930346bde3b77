#pragma once
// Installing, removing, starting and stopping the service through `sc`, and asking its state;
// the rights probe is `net session`. Each call runs its tools one after the other on the calling
// thread (the commands put them on the blocking pool).

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "modules/service/service_records.h"

namespace hx::service {

using Pause = std::function<void(std::chrono::milliseconds)>;

// Between the stop and the delete of an uninstall.
inline constexpr auto kUninstallWait = std::chrono::seconds(2);

// The arguments of the create run for the program at `executable`.
std::vector<std::string> create_arguments(const std::string& executable);

[[nodiscard]] std::expected<void, std::string> install_service();
[[nodiscard]] std::expected<void, std::string> uninstall_service(const Pause& pause);
[[nodiscard]] std::expected<void, std::string> uninstall_service();
[[nodiscard]] std::expected<void, std::string> start_service();
[[nodiscard]] std::expected<void, std::string> stop_service();
ServiceStatus get_service_status();
bool is_service_installed();

}  // namespace hx::service
