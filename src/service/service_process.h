#pragma once
// The process side of the service: the entry the dispatcher runs, the control handler, the two
// status reports and the start and stop sequence around the monitoring loop.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/service_host.h"
#include "platform/standard_streams.h"
#include "service/monitoring_loop.h"

namespace hx::service {

inline constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
inline constexpr std::uint32_t kAcceptStopAndShutdown = 1 + 4;
inline constexpr std::uint32_t kErrorCallNotImplemented = 120;

inline constexpr platform::ServiceStatusReport kRunningReport{
    platform::service_state::kRunning, kServiceWin32OwnProcess, kAcceptStopAndShutdown, 0, 0, 0, 0};
inline constexpr platform::ServiceStatusReport kStoppedReport{
    platform::service_state::kStopped, kServiceWin32OwnProcess, 0, 0, 0, 0, 0};

// What the start sequence uses of the world.
struct ServiceSeams {
  platform::ServiceManager* manager = nullptr;  // none: the process-wide one
  // Opens the database; the real one also puts the emulated Windows host beside it.
  std::function<std::expected<void, std::string>()> open_database;
  MonitoringSeams monitoring;
  std::ostream* errors = &platform::standard_error();
};

// The database of the account that runs the service, with the emulated Windows host beside it,
// and the real monitoring seams.
ServiceSeams real_service_seams();

// Answers a control: Stop and Shutdown set the stop flag that `context` points to, Interrogate
// is answered without a report, everything else is not implemented.
[[nodiscard]] std::uint32_t service_control_handler(std::uint32_t control, std::uint32_t event_type,
                                                    void* event_data, void* context);

// Steps 1 to 8: register, report running, open the database, write the start entry, monitor,
// write the stop entry, report stopped.
[[nodiscard]] std::expected<void, std::string> service_main(const ServiceSeams& seams);

// The dispatcher's entry: runs service_main with the real seams and writes its failure.
void service_entry(std::vector<std::string> args);

}  // namespace hx::service
