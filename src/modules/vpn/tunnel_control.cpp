/*
 * Brings the WireGuard tunnel up and down by running its command-line tools, and records each step
 * in the shared VPN state. Connecting and disconnecting wait their turn in one queue; an operation
 * calls `done` to end its turn and then `finish` to answer its caller, on failure as well.
 * Connecting spans threads: the tunnel is installed, a timer lets it settle, and a blocking task
 * then looks up the new public address. Status requests bypass the queue and may adopt a tunnel
 * service that is already running.
 */
#include "modules/vpn/tunnel_control.h"

#include <chrono>
#include <exception>
#include <memory>

#include "core/text/unicode_text.h"
#include "ipc/runtime.h"
#include "modules/vpn/public_ip.h"
#include "modules/vpn/tunnel_files.h"
#include "modules/vpn/tunnel_queue.h"
#include "modules/vpn/vpn_catalogue.h"
#include "modules/vpn/vpn_state.h"
#include "modules/vpn/wireguard_installation.h"
#include "platform/ascii_text.h"
#include "platform/tool_runner.h"

namespace hx::vpn {
namespace {

using Finish = ipc::Deferred<VpnStatus>::Finish;
using platform::tool_runner;

constexpr auto kSettleTime = std::chrono::milliseconds(500);
constexpr std::string_view kServicePrefix = "WireGuardTunnel$";
// The pattern is in PowerShell single quotes, so its "$" stays literal instead of starting a
// variable, while "*" still works as the wildcard of -like.
constexpr const char* kTunnelServiceQuery =
    "Get-Service | Where-Object { $_.Name -like 'WireGuardTunnel$*' -and $_.Status -eq "
    "'Running' } | ForEach-Object { $_.Name }";
constexpr const char* kNeedsAdministrator =
    "Administrator privileges required to manage VPN tunnels. Please restart the application as "
    "administrator.";

struct Installation {
  std::string wireguard;
  std::string wg;
};

// A failed lookup becomes no value, so an unreachable address service does not fail a connection.
std::optional<std::string> public_ip_or_none() {
  auto info = get_public_ip();
  if (!info) return std::nullopt;
  return info->ip;
}

// The key and its output are never written anywhere but the configuration file.
std::expected<std::string, std::string> generate_private_key(const std::string& wg) {
  auto ran = tool_runner().run({wg, {"genkey"}});
  if (!ran) return std::unexpected("Failed to generate private key: " + ran.error().message);
  if (ran->exit_code != 0) return std::unexpected("wg genkey failed");
  return std::string(core::trim_unicode_space(core::lossy_utf8(ran->stdout_text)));
}

// WireGuard's own check that the key is one it can use; what it answers is not needed.
std::expected<void, std::string> check_public_key(const std::string& wg,
                                                  const std::string& private_key) {
  // The private key goes in through standard input, which keeps it off the command line, where
  // other processes could see it.
  platform::ToolRequest request{wg, {"pubkey"}};
  request.stdin_text = private_key;
  auto ran = tool_runner().run(request);
  if (!ran) return std::unexpected("Failed to generate public key: " + ran.error().message);
  return {};
}

std::expected<void, std::string> start_tunnel_service(const std::string& wireguard) {
  auto ran = tool_runner().run(
      {wireguard, {"/installtunnelservice", core::display_text(tunnel_config_file())}});
  if (!ran) return std::unexpected("Failed to start WireGuard tunnel: " + ran.error().message);
  if (ran->exit_code == 0) return {};
  // The reason is taken from standard error and, when that is blank, from standard output.
  std::string why(core::trim_unicode_space(core::lossy_utf8(ran->stderr_text)));
  if (why.empty()) why = core::trim_unicode_space(core::lossy_utf8(ran->stdout_text));
  return std::unexpected("WireGuard tunnel failed to start: " + why);
}

// Steps from the installation check to the running tunnel service; a failure leaves no key file.
std::expected<void, std::string> install_tunnel(const VpnServer& server) {
  auto wireguard = wireguard_exe_path();
  auto wg = wg_exe_path();
  if (!wireguard || !wg)
    return std::unexpected(std::string("WireGuard is not installed. Download it at ") +
                           kWireGuardInstallPage);
  // Checked before a key is generated or a file written, so a refusal here leaves nothing to undo.
  if (!is_elevated()) return std::unexpected(kNeedsAdministrator);
  auto key = generate_private_key(*wg);
  // An error from generating the key is carried into `checked`, so both key steps are reported
  // under the one "Key generation failed: " prefix.
  auto checked = key ? check_public_key(*wg, *key) : std::unexpected(key.error());
  if (!checked) return std::unexpected("Key generation failed: " + checked.error());
  if (auto made = make_tunnel_config_folder(); !made) return made;
  if (auto written = write_tunnel_config(tunnel_config_text(*key, server)); !written)
    return written;
  auto started = start_tunnel_service(*wireguard);
  // The configuration holds the private key, so it must not outlive a service that did not start.
  if (!started) remove_tunnel_config();
  return started;
}

// Runs a stage of a queued operation; one that throws ends the operation with the reason.
template <class Stage>
void guarded(const Finish& finish, const std::function<void()>& done, Stage stage) {
  // Covers only what the stage does before it returns. Work the stage hands to a timer or another
  // thread runs outside this try block and needs a guard of its own.
  try {
    stage();
  } catch (...) {
    done();
    finish(std::unexpected(ipc::task_failed(std::current_exception())));
  }
}

// The stage may capture by reference because it runs before this function returns; the callbacks
// for later take copies, as they outlive it.
void connect_queued(const VpnServer& server, const Finish& finish,
                    const std::function<void()>& done) {
  guarded(finish, done, [&] {
    record_connecting(server);
    // Must come before the installation, since afterwards the lookup could already go through the
    // tunnel and show its address as the original one.
    auto original_ip = public_ip_or_none();
    if (auto installed = install_tunnel(server); !installed) {
      record_error();
      done();
      return finish(std::unexpected(installed.error()));
    }
    // The tunnel needs a moment before the address seen from outside changes; no thread waits.
    ipc::Runtime::shared().after(kSettleTime, [original_ip, finish, done] {
      // The address lookup blocks for seconds, so it moves from the timer callback to a blocking
      // task.
      ipc::Runtime::shared().spawn_blocking([original_ip, finish, done] {
        // Guarded anew, because the outer guard has returned by the time this runs.
        guarded(finish, done, [&] {
          record_connected(original_ip, public_ip_or_none());
          // Copied before the next queued operation may change it; the operation has ended
          // before its caller hears of it.
          auto answer = current_vpn_status();
          done();
          finish(std::move(answer));
        });
      });
    });
  });
}

void disconnect_queued(const Finish& finish, const std::function<void()>& done) {
  guarded(finish, done, [&] {
    record_disconnecting();
    // Without an installation there is no tunnel service to remove, and nothing else to run.
    if (auto wireguard = wireguard_exe_path())
      (void)tool_runner().run({*wireguard, {"/uninstalltunnelservice", kTunnelName}});
    remove_tunnel_config_folder();
    record_disconnected();
    // Read before `done`, as when connecting, so the answer describes this operation and not the
    // next one.
    auto answer = current_vpn_status();
    done();
    finish(std::move(answer));
  });
}

// Answers the recorded status, first adopting a tunnel found running while the takeover window is
// open. With the window closed no PowerShell is started. A failed query counts as no tunnel and
// leaves the status as it was.
VpnStatus status_with_takeover() {
  const TakeoverWindow window = takeover_window();
  if (!window.open) return current_vpn_status();
  auto ran = tool_runner().run({"powershell", {"-NoProfile", "-Command", kTunnelServiceQuery}});
  auto tunnel = ran ? running_tunnel_name(core::lossy_utf8(ran->stdout_text)) : std::nullopt;
  if (tunnel) take_over(local_tunnel_server(*tunnel), public_ip_or_none(), window);
  return current_vpn_status();
}

}  // namespace

ipc::Deferred<VpnStatus> connect_vpn(const std::string& server_id) {
  return ipc::Deferred<VpnStatus>([server_id](Finish finish) {
    auto server = find_builtin_server(server_id);
    // An unknown id is refused here, without waiting behind operations already in the queue.
    if (!server) return finish(std::unexpected("Server not found: " + server_id));
    queue_tunnel_operation([server = *server, finish](std::function<void()> done) {
      connect_queued(server, finish, done);
    });
  });
}

ipc::Deferred<VpnStatus> disconnect_vpn() {
  return ipc::Deferred<VpnStatus>([](Finish finish) {
    queue_tunnel_operation(
        [finish](std::function<void()> done) { disconnect_queued(finish, done); });
  });
}

// Runs on the blocking pool because the service query and the address lookup can both take a
// while.
ipc::Deferred<VpnStatus> get_vpn_status() {
  return ipc::on_blocking_pool([] { return status_with_takeover(); });
}

// The name of the first listed service with the tunnel prefix: "WireGuardTunnel$office" gives
// "office", and later lines are not looked at. A line holding the prefix alone gives an empty
// name, which still counts as found.
std::optional<std::string> running_tunnel_name(std::string_view service_query_output) {
  const std::string_view output = core::trim_unicode_space(service_query_output);
  for (std::string_view line : platform::text_lines(
           output, {.carriage_return = platform::CarriageReturn::DroppedBeforeLineFeed})) {
    line = core::trim_unicode_space(line);
    if (line.size() < kServicePrefix.size() || !line.starts_with(kServicePrefix)) continue;
    // Every occurrence goes, in one pass from the left.
    std::string name;
    // "WireGuardTunnel$aWireGuardTunnel$b" gives "ab". Text joined by a removal is not searched
    // again.
    for (std::size_t at; (at = line.find(kServicePrefix)) != std::string_view::npos;) {
      name += line.substr(0, at);
      line.remove_prefix(at + kServicePrefix.size());
    }
    return name + std::string(line);
  }
  return std::nullopt;
}

// Describes a tunnel known only by its service name: its real endpoint and key are not read, so
// "localhost" and an empty key stand in, and the id is the same for every such tunnel.
VpnServer local_tunnel_server(const std::string& tunnel_name) {
  return VpnServer{"local-wg", tunnel_name, "Local", "WG",        "WireGuard", "localhost",
                   "",         0,           1,       "WireGuard", true};
}

}  // namespace hx::vpn
