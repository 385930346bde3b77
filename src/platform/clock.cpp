#include "platform/clock.h"

#include <time.h>

#include "platform/replaceable.h"

namespace hx::platform {
namespace {

class SystemClock final : public Clock {
 public:
  SystemTime now() const override {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  }

  // CLOCK_BOOTTIME keeps counting through suspend, as /proc/uptime and Windows' tick count do.
  std::chrono::milliseconds uptime() const override {
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};

// Never destroyed: threads still running during exit may ask for the time.
Replaceable<const Clock>& installed_clock() {
  static auto* instance = new Replaceable<const Clock>(std::make_shared<SystemClock>());
  return *instance;
}

}  // namespace

const Clock& clock() {
  return installed_clock().get();
}

void set_clock(std::shared_ptr<const Clock> replacement) {
  installed_clock().set(std::move(replacement));
}

}  // namespace hx::platform
