/*
 * Takes the service from registration to its stopped report and turns control codes into a stop
 * flag. service_entry calls service_main, which shares one flag between the control handler and
 * the monitoring loop: the handler only sets it, and the loop returns once it sees it.
 * Registration and the running report must succeed before the database is opened or monitoring
 * begins.
 */
#include "service/service_process.h"

#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>

#include "modules/service/service_names.h"
#include "service/service_activity.h"

namespace hx::service {
namespace {

constexpr std::uint32_t kControlStop = 1;
constexpr std::uint32_t kControlInterrogate = 4;
constexpr std::uint32_t kControlShutdown = 5;
constexpr std::uint32_t kNoError = 0;

using StopFlag = std::shared_ptr<std::atomic<bool>>;

platform::ServiceManager& manager_of(const ServiceSeams& seams) {
  return seams.manager ? *seams.manager : platform::service_manager();
}

// The handler's own reference to the flag. The manager may call the handler after the service
// thread has left service_main, so the references are kept for the life of the process; one is
// made per service start.
void* handler_context(const StopFlag& flag) {
  static auto* mutex = new std::mutex;
  // A deque, because emplace_back leaves earlier elements where they are; a vector could move them
  // and break the pointers already given to the manager. Neither object is destroyed at exit.
  static auto* references = new std::deque<StopFlag>;
  std::lock_guard lock(*mutex);
  return &references->emplace_back(flag);
}

}  // namespace

// Only sets the flag and returns at once; the stop entry and the stopped report follow on the
// service thread after the loop ends.
std::uint32_t service_control_handler(std::uint32_t control, std::uint32_t, void*, void* context) {
  switch (control) {
    case kControlStop:
    case kControlShutdown:
      (*static_cast<StopFlag*>(context))->store(true, std::memory_order_seq_cst);
      return kNoError;
    case kControlInterrogate:
      return kNoError;
    default:
      return kErrorCallNotImplemented;
  }
}

std::expected<void, std::string> service_main(const ServiceSeams& seams) {
  auto& manager = manager_of(seams);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // The flag exists before registration because a control may arrive as soon as the handler is
  // known.
  auto handle = manager.register_control_handler(kServiceNameWide, &service_control_handler,
                                                 handler_context(stop));
  if (!handle)
    return std::unexpected("Failed to register service control handler: " + handle.error());
  if (auto reported = manager.set_status(*handle, kRunningReport); !reported)
    return std::unexpected("Failed to set service status: " + reported.error());
  // A failed opening is only a warning: monitoring goes ahead without the database.
  if (auto opened = seams.open_database(); !opened)
    *seams.errors << "Warning: Failed to initialize database: " << opened.error() << std::endl;
  log_service_activity("service_started", "Halvorix service started", "info");
  run_monitoring_loop(*stop, seams.monitoring);
  log_service_activity("service_stopped", "Halvorix service stopped", "info");
  [[maybe_unused]] auto ignored = manager.set_status(*handle, kStoppedReport);
  return {};
}

// The seams are built inside the try block, so an exception from building them is reported like a
// failure of service_main.
void service_entry(std::vector<std::string>) {
  std::expected<void, std::string> ran;
  try {
    ran = service_main(real_service_seams());
  } catch (const std::exception& error) {
    ran = std::unexpected(std::string(error.what()));
  }
  if (!ran) std::cerr << "Service error: " << ran.error() << std::endl;
}

}  // namespace hx::service
