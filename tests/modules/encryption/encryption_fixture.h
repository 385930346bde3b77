/*
 * Gives each test a throwaway APPDATA and a separate folder of files, and short calls that send a
 * command through the harness to the registry filled by the constructor. The path helpers tell a
 * test where the suite's list of encrypted files is kept, so that it can look at the file behind
 * the replies. Success helpers answer the reply's data, and failure helpers its error text.
 */
#pragma once
// Drives the encryption commands through the real dispatcher, with the registry in a temporary
// APPDATA and the files to work on in a folder of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ipc/registry.h"
#include "modules/encryption/encryption_commands.h"
#include "support/dispatch_harness.h"
#include "support/temp_app_data.h"
#include "support/temp_folder.h"

namespace hx::test {

class EncryptionCommands : public ::testing::Test {
 protected:
  // Only the folder of files is created; `appdata()` is set as the variable but not made on disk,
  // so tests start without a registry folder.
  EncryptionCommands() {
    env_.set("APPDATA", appdata().string());
    std::filesystem::create_directories(files());
    encryption::register_encryption_commands(registry_);
  }

  std::filesystem::path appdata() const { return temp_.path() / "appdata"; }
  std::filesystem::path registry_folder() const { return appdata() / "HalvorixSuite"; }
  std::filesystem::path registry_file() const { return registry_folder() / "encrypted_files.json"; }
  std::filesystem::path files() const { return temp_.path() / "files"; }
  std::string file(const std::string& name) const { return (files() / name).string(); }

  ipc::Reply call(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.call(command, std::move(args));
  }
  ipc::Json success(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.success(command, std::move(args));
  }
  std::string failure(const std::string& command, ipc::Json args = ipc::Json::object()) {
    return harness_.failure(command, std::move(args));
  }

  ipc::Json encrypt(const std::string& path, const std::string& password = "correct horse") {
    return success("encrypt_file", {{"filePath", path}, {"password", password}});
  }
  ipc::Json decrypt(const std::string& path, const std::string& password = "correct horse") {
    return success("decrypt_file", {{"filePath", path}, {"password", password}});
  }
  std::string encrypt_failure(const std::string& path, const std::string& password = "pw") {
    return failure("encrypt_file", {{"filePath", path}, {"password", password}});
  }
  // The default password differs from that of `encrypt`, so calling both without one tries a wrong
  // password.
  std::string decrypt_failure(const std::string& path, const std::string& password = "pw") {
    return failure("decrypt_file", {{"filePath", path}, {"password", password}});
  }
  ipc::Json listed() { return success("get_encrypted_files"); }

  // The names in a folder, sorted.
  static std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so tests can compare names only once sorted.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are destroyed in reverse order, so the folder outlasts everything below it, and the
  // registry outlasts the harness built on it.
  TempFolder temp_;
  ScopedEnv env_;
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

}  // namespace hx::test
