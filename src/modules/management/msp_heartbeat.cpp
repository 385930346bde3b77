#include "modules/management/msp_heartbeat.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include "core/storage/settings_store.h"
#include "core/text/line_text.h"
#include "ipc/runtime.h"
#include "modules/management/endpoint_identity.h"
#include "modules/management/msp_config.h"
#include "modules/management/msp_diagnostics.h"
#include "modules/management/msp_protocol.h"
#include "platform/time_text.h"

namespace hx::management {
namespace {

constexpr auto kConnectedFor = std::chrono::seconds(120);
constexpr auto kShortestWait = std::chrono::seconds(1);
constexpr auto kLongestWait = std::chrono::seconds(10LL * 365 * 24 * 3600);

std::atomic<std::size_t> tasks_alive{0};

class HeartbeatTask;

// The started flag, and the generation of the task last started: a task of an older generation
// ends on its own without touching the flag, so a stop and a new start within one wait never
// leave two tasks, nor a new task stopped by the end of the old one.
struct TaskSlot {
  std::shared_mutex mutex;
  bool started = false;
  std::uint64_t generation = 0;
  std::shared_ptr<HeartbeatTask> task;  // the current task, for waking it
};

TaskSlot& slot() {
  static auto* instance = new TaskSlot();
  return *instance;
}

bool is_current(std::uint64_t generation) {
  auto& s = slot();
  std::shared_lock lock(s.mutex);
  return s.started && s.generation == generation;
}

// Clears the flag when this task is still the one asked for.
void task_ended(std::uint64_t generation) {
  auto& s = slot();
  std::unique_lock lock(s.mutex);
  if (s.generation != generation) return;
  s.started = false;
  s.task.reset();
}

void beat() {
  try {
    if (auto sent = send_msp_heartbeat(); !sent)
      print_line(Channel::Err,
                 "Heartbeat failed: " + core::escape_control_characters(sent.error()));
  } catch (const std::exception& e) {
    print_line(Channel::Err, "Heartbeat failed: " + core::escape_control_characters(e.what()));
  } catch (...) {
    print_line(Channel::Err, "Heartbeat failed: unknown error");
  }
}

// Its timer's handlers and wake-ups run on one strand, so the timer is never touched by two
// threads at once.
class HeartbeatTask : public std::enable_shared_from_this<HeartbeatTask> {
 public:
  HeartbeatTask(asio::any_io_executor executor, std::uint64_t generation)
      : strand_(asio::make_strand(executor)), timer_(strand_), generation_(generation) {
    ++tasks_alive;
  }
  ~HeartbeatTask() { --tasks_alive; }

  // The first heartbeat goes out at once.
  void begin() {
    asio::post(strand_, [self = shared_from_this()] { self->cycle(); });
  }
  // Cuts the current wait short.
  void wake() {
    asio::post(strand_, [self = shared_from_this()] { self->timer_.cancel(); });
  }

 private:
  void cycle() {
    const MspConfig config = MspState::instance().copy();
    if (!config.enabled || !is_current(generation_)) return task_ended(generation_);
    beat();
    timer_.expires_after(heartbeat_wait(config.heartbeat_interval_secs));
    timer_.async_wait([self = shared_from_this()](const asio::error_code&) {
      if (is_current(self->generation_))
        self->cycle();
      else
        task_ended(self->generation_);
    });
  }

  asio::strand<asio::any_io_executor> strand_;
  asio::steady_timer timer_;
  const std::uint64_t generation_;
};

std::optional<platform::SystemTime> stored_last_heartbeat() {
  auto stored = core::get_setting(kLastHeartbeatSetting);
  if (!stored || !*stored) return std::nullopt;
  auto parsed = platform::parse_rfc3339(**stored);
  if (!parsed) return std::nullopt;
  return *parsed;
}

}  // namespace

void start_msp_heartbeat_loop() {
  std::shared_ptr<HeartbeatTask> spawned;
  {
    auto& s = slot();
    std::unique_lock lock(s.mutex);
    if (s.started) return;
    s.started = true;
    spawned = s.task =
        std::make_shared<HeartbeatTask>(ipc::Runtime::shared().executor(), ++s.generation);
  }
  spawned->begin();
}

void stop_msp_heartbeat_loop() {
  std::shared_ptr<HeartbeatTask> running;
  {
    auto& s = slot();
    std::unique_lock lock(s.mutex);
    s.started = false;
    running = std::move(s.task);
  }
  if (running) running->wake();
}

bool msp_heartbeat_started() {
  auto& s = slot();
  std::shared_lock lock(s.mutex);
  return s.started;
}

std::size_t msp_heartbeat_tasks_alive() {
  return tasks_alive.load();
}

std::chrono::seconds heartbeat_wait(std::uint64_t interval_secs) {
  if (interval_secs >= static_cast<std::uint64_t>(kLongestWait.count())) return kLongestWait;
  return std::max(std::chrono::seconds(static_cast<std::int64_t>(interval_secs)), kShortestWait);
}

bool is_connected(std::optional<platform::SystemTime> last, platform::SystemTime now) {
  // Whole seconds dropping the fraction, so "less than 120 seconds" ends exactly at 120 s; put as
  // a comparison, which no distance between the two times can overflow.
  return last && *last > now - kConnectedFor;
}

MspStatus msp_status() {
  const MspConfig config = MspState::instance().copy();
  MspStatus status;
  status.endpoint_id = ensure_endpoint_id();
  status.last_heartbeat = stored_last_heartbeat();
  status.connected = is_connected(status.last_heartbeat, platform::clock().now());
  status.configured = is_configured(config);
  if (config.enabled) status.server_url = config.server_url;
  return status;
}

}  // namespace hx::management
