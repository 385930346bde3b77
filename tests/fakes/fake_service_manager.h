#pragma once
// A service manager that runs the entry on a thread of its own, delivers the controls a test
// asks for, records the handler's answers and every status report, and can make each of its
// three calls fail.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/service_host.h"

namespace hx::test {

class FakeServiceManager : public platform::ServiceManager {
 public:
  enum class Call { StartDispatcher, RegisterHandler, SetStatus };

  // The call answers "IO error in winapi call" from now on.
  void fail(Call call);
  // Runs after each report is recorded, on the reporting thread, before the call returns.
  void on_report(std::function<void(const platform::ServiceStatusReport&)> hook);

  std::expected<void, std::string> start_dispatcher(std::u16string_view service_name,
                                                    platform::ServiceEntry entry) override;
  std::expected<platform::ServiceStatusHandle, std::string> register_control_handler(
      std::u16string_view service_name, platform::ServiceControlHandler handler,
      void* context) override;
  std::expected<void, std::string> set_status(platform::ServiceStatusHandle handle,
                                              const platform::ServiceStatusReport& report) override;

  // Hands `control` to the registered handler and answers its answer; none without a handler.
  std::optional<std::uint32_t> control(std::uint32_t control);
  // Waits until a handler is registered; false when `limit` passed first.
  bool wait_for_handler(std::chrono::milliseconds limit);

  std::vector<platform::ServiceStatusReport> reports() const;
  std::vector<std::uint32_t> answers() const;
  std::u16string registered_name() const;

 private:
  bool failing(Call call) const;

  mutable std::mutex mutex_;
  std::condition_variable registered_;
  std::vector<Call> failing_;
  std::function<void(const platform::ServiceStatusReport&)> hook_;
  platform::ServiceControlHandler handler_ = nullptr;
  void* context_ = nullptr;
  std::u16string registered_name_;
  std::vector<platform::ServiceStatusReport> reports_;
  std::vector<std::uint32_t> answers_;
};

// Installs a manager as the process-wide one for a scope.
class ScopedServiceManager {
 public:
  explicit ScopedServiceManager(std::shared_ptr<platform::ServiceManager> manager) {
    platform::set_service_manager(std::move(manager));
  }
  ~ScopedServiceManager() { platform::set_service_manager(nullptr); }
  ScopedServiceManager(const ScopedServiceManager&) = delete;
  ScopedServiceManager& operator=(const ScopedServiceManager&) = delete;
};

}  // namespace hx::test
