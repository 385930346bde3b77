#pragma once
// A Secret Service of the test's own: a private D-Bus session bus (no service activation) with
// GNOME Keyring on it, its login collection made and unlocked with a password fed on stdin, in a
// temporary home. The process's DBUS_SESSION_BUS_ADDRESS points at the bus while it lives.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/temp_app_data.h"
#include "support/temp_folder.h"

namespace hx::test {

class PrivateSecretService {
 public:
  // Why the service cannot be started here (a program missing), or nothing.
  static std::optional<std::string> unavailable();

  PrivateSecretService();
  ~PrivateSecretService();

  // The bus and the keyring answer; the default collection exists and is unlocked.
  bool ready() const { return ready_; }
  const std::string& address() const { return address_; }
  // The environment a program needs to use this service and nothing of the real user's.
  std::map<std::string, std::string> environment() const;

  // Ends the keyring; the bus stays, with nobody providing the Secret Service on it.
  void stop_keyring();
  // Starts the keyring again on the same files; the login collection is unlocked again.
  bool start_keyring();
  // Locks the default collection, as a screen lock would.
  bool lock_default_collection();

 private:
  bool wait_for_default_collection();

  TempFolder root_;
  ScopedEnv env_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> keyring_;
  std::string address_;
  bool ready_ = false;
};

// Runs dbus-send on the private bus with `args`; its standard output, or nothing on failure.
std::optional<std::string> dbus_send(const std::string& address,
                                     const std::vector<std::string>& args);

}  // namespace hx::test
