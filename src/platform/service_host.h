#pragma once
// The operating system's service manager, as the service process sees it: three calls that
// mirror the Windows ones one to one (start the dispatcher, register the control handler, set a
// status). The dispatcher runs the service entry on a thread of its own and returns when the
// entry has ended; the control handler runs on the dispatcher's thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hx::platform {

// The sentence that ends every failure of these calls, as the Windows side words a failed call.
inline constexpr std::string_view kServiceCallFailed = "IO error in winapi call";

// The service's entry: its start arguments, already copied into owned texts.
using ServiceEntry = void (*)(std::vector<std::string> args);

// Answers a control code (1 stop, 4 interrogate, 5 shutdown, ...) with a Windows error code.
// `context` is what was given at registration.
using ServiceControlHandler = std::uint32_t (*)(std::uint32_t control, std::uint32_t event_type,
                                                void* event_data, void* context);

// What the manager hands back for reporting status.
using ServiceStatusHandle = std::uintptr_t;

// Field for field what the manager is told.
struct ServiceStatusReport {
  std::uint32_t current_state = 0;
  std::uint32_t service_type = 0;
  std::uint32_t controls_accepted = 0;
  std::uint32_t win32_exit_code = 0;
  std::uint32_t service_specific_exit_code = 0;
  std::uint32_t check_point = 0;
  std::uint32_t wait_hint = 0;

  bool operator==(const ServiceStatusReport&) const = default;
};

namespace service_state {
inline constexpr std::uint32_t kStopped = 1;
inline constexpr std::uint32_t kStartPending = 2;
inline constexpr std::uint32_t kStopPending = 3;
inline constexpr std::uint32_t kRunning = 4;
inline constexpr std::uint32_t kContinuePending = 5;
inline constexpr std::uint32_t kPausePending = 6;
inline constexpr std::uint32_t kPaused = 7;
}  // namespace service_state

// "RUNNING", "STOPPED", ...; "UNKNOWN(n)" for a value outside the table.
std::string service_state_name(std::uint32_t state);

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  // Blocks while the service runs; fails when the dispatcher cannot be started.
  [[nodiscard]] virtual std::expected<void, std::string> start_dispatcher(
      std::u16string_view service_name, ServiceEntry entry) = 0;
  [[nodiscard]] virtual std::expected<ServiceStatusHandle, std::string> register_control_handler(
      std::u16string_view service_name, ServiceControlHandler handler, void* context) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> set_status(
      ServiceStatusHandle handle, const ServiceStatusReport& report) = 0;
};

// The process-wide manager: this platform's host unless a test installed another.
ServiceManager& service_manager();
// Installs `replacement`; nullptr restores the platform's host.
void set_service_manager(std::shared_ptr<ServiceManager> replacement);

// Where the platform's host keeps the lock that allows one host per app folder; set before the
// dispatcher starts. Without it the host takes no lock.
void set_service_host_lock_file(std::string path);

}  // namespace hx::platform
