#include "platform/service_host.h"

namespace hx::platform {

// Linux has no service control manager; until a service entry exists there is nothing the
// stand-in could host, which is what a process not started by the manager sees on Windows.
std::expected<void, std::string> run_service_dispatcher(std::string_view,
                                                        const ServiceEntry& entry) {
  if (!entry) return std::unexpected("IO error in winapi call");
  entry();
  return {};
}

}  // namespace hx::platform
