/*
 * The dispatcher call runs the service entry on a new thread and waits for it to end. Registering
 * stores the handler and its context, which control() later calls, and wakes a test waiting for a
 * handler. Status reports are kept in order and then passed to the hook. Each scripted call first
 * asks failing(), which takes and frees the mutex itself, so it must be called before the caller
 * locks.
 */
#include "fakes/fake_service_manager.h"

#include <algorithm>
#include <thread>

namespace hx::test {
namespace {

std::unexpected<std::string> call_failed() {
  return std::unexpected(std::string(platform::kServiceCallFailed));
}

}  // namespace

void FakeServiceManager::fail(Call call) {
  std::lock_guard lock(mutex_);
  failing_.push_back(call);
}

void FakeServiceManager::on_report(std::function<void(const platform::ServiceStatusReport&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

bool FakeServiceManager::failing(Call call) const {
  std::lock_guard lock(mutex_);
  // Entries are only ever added to this list, so a call set to fail keeps failing for the life of
  // the object.
  return std::ranges::find(failing_, call) != failing_.end();
}

std::expected<void, std::string> FakeServiceManager::start_dispatcher(
    std::u16string_view, platform::ServiceEntry entry) {
  if (failing(Call::StartDispatcher) || !entry) return call_failed();
  // The entry gets a fixed service name as its one argument, whatever name the caller passed.
  std::thread service([entry] { entry({"HalvorixService"}); });
  service.join();
  return {};
}

std::expected<platform::ServiceStatusHandle, std::string>
FakeServiceManager::register_control_handler(std::u16string_view service_name,
                                             platform::ServiceControlHandler handler,
                                             void* context) {
  if (failing(Call::RegisterHandler)) return call_failed();
  {
    std::lock_guard lock(mutex_);
    handler_ = handler;
    context_ = context;
    registered_name_ = std::u16string(service_name);
  }
  registered_.notify_all();
  return platform::ServiceStatusHandle{42};
}

std::expected<void, std::string> FakeServiceManager::set_status(
    platform::ServiceStatusHandle handle, const platform::ServiceStatusReport& report) {
  // Only 42, the handle that register_control_handler gives out, is accepted; a report with
  // another handle fails and is not recorded.
  if (failing(Call::SetStatus) || handle != 42) return call_failed();
  std::function<void(const platform::ServiceStatusReport&)> hook;
  {
    std::lock_guard lock(mutex_);
    reports_.push_back(report);
    hook = hook_;
  }
  // Runs from a copy with the mutex free, so the hook may call reports() or install another hook.
  if (hook) hook(report);
  return {};
}

std::optional<std::uint32_t> FakeServiceManager::control(std::uint32_t control) {
  std::lock_guard lock(mutex_);
  if (!handler_) return std::nullopt;
  const std::uint32_t answer = handler_(control, 0, nullptr, context_);
  answers_.push_back(answer);
  return answer;
}

bool FakeServiceManager::wait_for_handler(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return registered_.wait_for(lock, limit, [&] { return handler_ != nullptr; });
}

std::vector<platform::ServiceStatusReport> FakeServiceManager::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::vector<std::uint32_t> FakeServiceManager::answers() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

std::u16string FakeServiceManager::registered_name() const {
  std::lock_guard lock(mutex_);
  return registered_name_;
}

}  // namespace hx::test
