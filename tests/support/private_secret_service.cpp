/*
 * Runs a private D-Bus daemon and a GNOME Keyring daemon as child processes and talks to them
 * through dbus-send. The constructor makes the folders, starts the bus, reads the address it
 * prints, exports that address and only then starts the keyring, which needs it. Each later query
 * passes the address explicitly. A start counts as done when the default collection reports itself
 * unlocked, not when the process exists, so tests should look at ready() before they use the
 * service.
 */
#include "support/private_secret_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/tool_runner.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPassword = "halvorix-test-keyring";
// Applies separately to the wait for the bus address and to each wait for the keyring, so a slow
// construction can take about twice this long.
constexpr auto kStartLimit = 20s;

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // With "/a:/b" the first round takes "/a" and moves start to 3, and the second finds no colon
  // and takes the rest. The test is <= because a trailing colon leaves start equal to the size,
  // where substr still gives an empty string.
  while (start <= rest.size()) {
    const std::size_t end = rest.find(':', start);
    const std::string folder = rest.substr(start, end == std::string::npos ? end : end - start);
    // An empty PATH entry would mean the current folder; it is skipped.
    if (!folder.empty() && ::access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// A session bus that only this test's programs join, and that starts no services on demand.
std::string bus_config(const fs::path& socket_folder) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:dir=" +
         socket_folder.string() +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

}  // namespace

std::optional<std::string> dbus_send(const std::string& address,
                                     const std::vector<std::string>& args) {
  // The reply timeout is 5000 ms and the runner's limit 10 s, so dbus-send normally gives up by
  // itself before it is stopped.
  std::vector<std::string> full{"--bus=" + address, "--print-reply", "--reply-timeout=5000"};
  full.insert(full.end(), args.begin(), args.end());
  auto result = platform::process_tool_runner().run(
      {"dbus-send", full, std::nullopt, std::chrono::seconds(10)});
  if (!result || result->exit_code != 0) return std::nullopt;
  return result->stdout_text;
}

std::optional<std::string> PrivateSecretService::unavailable() {
  for (const char* program : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon"}) {
    if (!on_path(program))
      return std::string(program) + " is not installed (scripts/install-deps adds it)";
  }
  return std::nullopt;
}

PrivateSecretService::PrivateSecretService() {
  // The runtime folder has to belong to its user alone, so all four get mode 0700 explicitly,
  // whatever the umask left.
  for (const char* folder : {"run", "home", "data", "bus"}) {
    fs::create_directories(root_.path() / folder);
    ::chmod((root_.path() / folder).c_str(), 0700);
  }
  write_file(root_.path() / "bus.conf", bus_config(root_.path() / "bus"));
  // With --nofork the daemon stays the direct child that stop() can end, and --print-address=1
  // writes the address to the stdout that read_line reads.
  bus_ = std::make_unique<ChildProcess>(
      ChildLaunch{{"dbus-daemon", "--config-file=" + (root_.path() / "bus.conf").string(),
                   "--nofork", "--nopidfile", "--print-address=1"},
                  {},
                  std::nullopt,
                  true});
  auto address =
      bus_->read_line(std::chrono::duration_cast<std::chrono::milliseconds>(kStartLimit));
  // On this path ready_ stays false, address_ stays empty and no keyring is started.
  if (!address || address->empty()) {
    ADD_FAILURE() << "the private bus printed no address";
    return;
  }
  address_ = *address;
  env_.set("DBUS_SESSION_BUS_ADDRESS", address_);
  ready_ = start_keyring();
}

PrivateSecretService::~PrivateSecretService() {
  // The keyring stops before the bus it is connected to. Both end in this body, before the members
  // root_ and env_ are destroyed.
  stop_keyring();
  if (bus_) bus_->stop();
}

std::map<std::string, std::string> PrivateSecretService::environment() const {
  return {{"DBUS_SESSION_BUS_ADDRESS", address_},
          {"HOME", (root_.path() / "home").string()},
          {"XDG_DATA_HOME", (root_.path() / "data").string()},
          {"XDG_RUNTIME_DIR", (root_.path() / "run").string()}};
}

void PrivateSecretService::stop_keyring() {
  // The reset leaves a null pointer, so a second call does nothing.
  if (keyring_) keyring_->stop();
  keyring_.reset();
}

bool PrivateSecretService::start_keyring() {
  // An earlier keyring has to go first, as only one can provide the service's name on the bus.
  // This also makes the call usable as a restart.
  stop_keyring();
  // An empty password would make the keyring ask for one, which no one can answer here.
  keyring_ = std::make_unique<ChildProcess>(
      ChildLaunch{{"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                  environment(),
                  std::string(kPassword),
                  false,
                  true});  // its start-up lines and warnings stay out of the test's output
  return wait_for_default_collection();
}

bool PrivateSecretService::wait_for_default_collection() {
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    // A keyring that has exited will never answer, so the wait ends at once instead of running to
    // the deadline.
    if (!keyring_->running()) return false;
    auto alias =
        dbus_send(address_, {"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                             "org.freedesktop.Secret.Service.ReadAlias", "string:default"});
    // While no default collection is set, ReadAlias answers with the path "/", which lacks this
    // prefix. Only once a real path comes back is its Locked property worth asking for.
    if (alias && alias->find("/org/freedesktop/secrets/collection/") != std::string::npos) {
      auto locked = dbus_send(
          address_, {"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets/aliases/default",
                     "org.freedesktop.DBus.Properties.Get",
                     "string:org.freedesktop.Secret.Collection", "string:Locked"});
      if (locked && locked->find("boolean false") != std::string::npos) return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

bool PrivateSecretService::lock_default_collection() {
  auto alias = dbus_send(address_, {"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                                    "org.freedesktop.Secret.Service.ReadAlias", "string:default"});
  if (!alias) return false;
  const auto start = alias->find("/org/freedesktop/secrets/collection/");
  if (start == std::string::npos) return false;
  // dbus-send prints the path in quotes: from "/org/freedesktop/secrets/collection/login" this
  // takes the text from the first slash up to the closing quote.
  const std::string path = alias->substr(start, alias->find('"', start) - start);
  // True means that the call was answered; the reply itself is not read.
  return dbus_send(address_, {"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                              "org.freedesktop.Secret.Service.Lock", "array:objpath:" + path})
      .has_value();
}

}  // namespace hx::test
