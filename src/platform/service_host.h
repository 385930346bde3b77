#pragma once
// The operating system's service host: hands the process to the service dispatcher, which
// runs the service entry and returns when the service has stopped.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace hx::platform {

using ServiceEntry = std::function<void()>;

// Blocks while the service runs. Fails with the system's error text when the dispatcher cannot
// be started ("IO error in winapi call" for a failed system call).
std::expected<void, std::string> run_service_dispatcher(std::string_view service_name,
                                                        const ServiceEntry& entry);

}  // namespace hx::platform
