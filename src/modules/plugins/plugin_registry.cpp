#include "modules/plugins/plugin_registry.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <shared_mutex>

#include "modules/plugins/plugin_catalog.h"
#include "platform/clock.h"

namespace hx::plugins {
namespace {

// Each install adds an entry, so past this many the oldest go, built-ins first.
constexpr std::size_t kMaxPlugins = 10'000;

class PluginRegistry {
 public:
  template <class F>
  auto read(F&& read) {
    ensure_built();
    std::shared_lock lock(mutex_);
    return std::forward<F>(read)(static_cast<const PluginMap&>(plugins_));
  }

  template <class F>
  auto change(F&& change) {
    ensure_built();
    std::unique_lock lock(mutex_);
    return std::forward<F>(change)(plugins_);
  }

  void add(const Plugin& plugin) {
    ensure_built();
    std::unique_lock lock(mutex_);
    if (plugins_.insert_or_assign(plugin.id, plugin).second) order_.push_back(plugin.id);
    while (plugins_.size() > kMaxPlugins) {
      plugins_.erase(order_.front());
      order_.pop_front();
    }
  }

  bool remove(std::string_view id) {
    ensure_built();
    std::unique_lock lock(mutex_);
    auto found = plugins_.find(id);
    if (found == plugins_.end()) return false;
    plugins_.erase(found);
    order_.erase(std::ranges::find(order_, id));
    return true;
  }

  void reset() {
    std::unique_lock lock(mutex_);
    plugins_.clear();
    order_.clear();
    built_.store(false, std::memory_order_release);
  }

 private:
  // Concurrent first users queue on the exclusive lock; the first builds, the rest find it built.
  void ensure_built() {
    if (built_.load(std::memory_order_acquire)) return;
    std::unique_lock lock(mutex_);
    if (built_.load(std::memory_order_relaxed)) return;
    plugins_ = builtin_plugin_catalog(platform::clock().now());
    for (const auto& [id, plugin] : plugins_) order_.push_back(id);
    built_.store(true, std::memory_order_release);
  }

  std::shared_mutex mutex_;
  std::atomic<bool> built_{false};
  PluginMap plugins_;
  std::deque<std::string> order_;  // the ids of plugins_, oldest first
};

// Never destroyed: a command task may still run while the process exits.
PluginRegistry& plugin_registry() {
  static auto* registry = new PluginRegistry;
  return *registry;
}

}  // namespace

std::vector<Plugin> registered_plugins() {
  return plugin_registry().read([](const PluginMap& plugins) {
    std::vector<Plugin> copies;
    copies.reserve(plugins.size());
    for (const auto& [id, plugin] : plugins) copies.push_back(plugin);
    return copies;
  });
}

std::optional<Plugin> registered_plugin(std::string_view id) {
  return plugin_registry().read([id](const PluginMap& plugins) -> std::optional<Plugin> {
    auto found = plugins.find(id);
    if (found == plugins.end()) return std::nullopt;
    return found->second;
  });
}

void register_plugin(const Plugin& plugin) {
  plugin_registry().add(plugin);
}

bool unregister_plugin(std::string_view id) {
  return plugin_registry().remove(id);
}

std::optional<Plugin> switch_plugin(std::string_view id, bool enabled, platform::SystemTime now) {
  return plugin_registry().change([&](PluginMap& plugins) -> std::optional<Plugin> {
    auto found = plugins.find(id);
    if (found == plugins.end()) return std::nullopt;
    auto& plugin = found->second;
    plugin.enabled = enabled;
    plugin.status = status_for(enabled);
    plugin.updated_at = now;
    return plugin;
  });
}

void reset_plugin_registry() {
  plugin_registry().reset();
}

}  // namespace hx::plugins
