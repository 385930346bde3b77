// `wireguard.exe` installs a checked configuration as a running tunnel service named after the
// file and removes it again, with administrator rights only; the tunnels outlast the process.

#include <gtest/gtest.h>

#include "platform/emulated_windows/host.h"
#include "platform/emulated_windows/wireguard_area.h"
#include "platform/windows_path.h"
#include "support/temp_folder.h"

namespace hx::platform::emulated_windows {
std::unique_ptr<EmulatedTool> make_wireguard_tool();

namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=";
constexpr const char* kOtherKey = "3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK08=";

// `peer` is inserted whole before the AllowedIPs line, so a caller can leave out single peer
// lines. An empty `private_key` still writes the line `PrivateKey = ` with no value, which the
// tool is expected to report as a missing key.
std::string config(const std::string& private_key, const std::string& peer) {
  return "[Interface]\nPrivateKey = " + private_key + "\nAddress = 10.66.66.2/32\n\n[Peer]\n" +
         peer + "AllowedIPs = 0.0.0.0/0, ::/0\n";
}

std::string peer(const std::string& public_key, const std::string& endpoint) {
  return "PublicKey = " + public_key + "\nEndpoint = " + endpoint + "\n";
}

const std::string kValid = config(kKey, peer(kOtherKey, "vpn.example.net:51820"));

class EmulatedWireGuard : public ::testing::Test {
 protected:
  // Rights are part of the emulated state, so they are granted here once and a test that needs an
  // ordinary user takes them away again. `folder_` must be declared before `state_`, whose path is
  // derived from it.
  EmulatedWireGuard() : state_(state_file_in(folder_.path())) {
    EXPECT_TRUE(state_.set_elevated(true));
  }

  // Runs wireguard.exe, by its installation path unless `program` is given.
  ToolResult run(std::vector<std::string> args, std::string program = "wireguard") {
    // The bare name `wireguard` starts without a program file under drive C:, whereas a full
    // installation path needs one, as the test of administrator rights shows.
    return tool_->run({program, std::move(args)}, state_);
  }
  // Returns the host's own path, which the tool accepts as it accepts a Windows path. A second
  // call with the same name replaces the content, and the refusal cases rely on that when they
  // reuse `a.conf`.
  std::string write_config(const std::string& name, const std::string& text) {
    const fs::path file = folder_.path() / name;
    test::write_file(file, text);
    return file.string();
  }
  // Reads the state afresh on each call, so the result shows what the tool has stored and not a
  // copy taken earlier. The read is dereferenced unchecked and must therefore succeed.
  std::vector<std::string> tunnels() { return installed_tunnels(*state_.read()); }

  test::TempFolder folder_;
  EmulatedState state_;
  std::unique_ptr<EmulatedTool> tool_ = make_wireguard_tool();
};

TEST_F(EmulatedWireGuard, InstallsACheckedConfigurationAsTheTunnelNamedByItsStem) {
  auto installed = run({"/installtunnelservice", write_config("hx0.conf", kValid)});
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->exit_code, 0);
  EXPECT_EQ(installed->stdout_text, "");
  EXPECT_EQ(tunnels(), std::vector<std::string>{"hx0"});
  // The whole section is compared as text, so an additional member, such as a key or an address,
  // would fail the test just as a wrong value would.
  EXPECT_EQ(state_.read()->at("wireguard").dump(),
            R"({"tunnels":[{"name":"hx0","endpoint":"vpn.example.net:51820"}]})")
      << "the state keeps no key";

  // Installed again while it runs: refused, as WireGuard refuses it.
  auto again = run({"/installtunnelservice", write_config("hx0.conf", kValid)});
  EXPECT_EQ(again->exit_code, 1);
  EXPECT_EQ(again->stderr_text, "Error: Tunnel already installed and running\r\n");

  // A second process sees the tunnel: it lives in the state file.
  EmulatedState later(state_.file());
  EXPECT_EQ(installed_tunnels(*later.read()), std::vector<std::string>{"hx0"});

  auto removed = run({"/uninstalltunnelservice", "hx0"});
  EXPECT_EQ(removed->exit_code, 0);
  // Removing the last tunnel has to leave a readable, empty list. The second removal then fails
  // with its own message instead of passing as already done.
  EXPECT_EQ(tunnels(), std::vector<std::string>{});
  auto gone = run({"/uninstalltunnelservice", "hx0"});
  EXPECT_EQ(gone->exit_code, 1);
  EXPECT_EQ(gone->stderr_text, "Error: Tunnel service does not exist\r\n");
}

TEST_F(EmulatedWireGuard, RefusesWhatItCannotInstall) {
  // Each row breaks one rule and keeps the rest valid, so the expected message can come from that
  // rule alone. The bad private key, for instance, comes with the well-formed endpoint `h:1`, and
  // the wrong extension and the bad names come with the content of `kValid`.
  const struct {
    const char* label;
    std::string file;
    std::string text;
    std::string error;
  } cases[] = {
      {"no private key", "a.conf", config("", peer(kOtherKey, "vpn.example.net:51820")),
       "Invalid configuration: [Interface] has no PrivateKey"},
      {"a bad private key", "a.conf", config("bm90IGEga2V5", peer(kOtherKey, "h:1")),
       "Invalid configuration: PrivateKey is not a valid key"},
      {"no peer", "a.conf", "[Interface]\nPrivateKey = " + std::string(kKey) + "\n",
       "Invalid configuration: there is no [Peer]"},
      {"no public key", "a.conf", config(kKey, "Endpoint = vpn.example.net:51820\n"),
       "Invalid configuration: a [Peer] has no PublicKey"},
      {"no endpoint", "a.conf", config(kKey, "PublicKey = " + std::string(kOtherKey) + "\n"),
       "Invalid configuration: a [Peer] has no Endpoint"},
      {"a bad endpoint", "a.conf", config(kKey, peer(kOtherKey, "vpn.example.net")),
       "Invalid configuration: Endpoint is not host:port"},
      {"another extension", "hx0.txt", kValid, "Path must end in .conf"},
      {"a name too long", std::string(33, 'n') + ".conf", kValid, "Tunnel name is not valid"},
      {"a name with a blank", "my tunnel.conf", kValid, "Tunnel name is not valid"},
      {"too large a file", "big.conf", kValid + std::string(64 * 1024, '#'),
       "Configuration file is too large"},
  };
  // All rows run against one state, which must still be without tunnels at the end. A refused row
  // that stored its tunnel after all would be caught there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto refused = run({"/installtunnelservice", write_config(c.file, c.text)});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->exit_code, 1);
    EXPECT_EQ(refused->stderr_text, "Error: " + c.error + "\r\n");
  }
  // No file is written under this name, so the name passes the checks on extension and tunnel name
  // and the failure comes from reading.
  auto missing = run({"/installtunnelservice", (folder_.path() / "missing.conf").string()});
  EXPECT_EQ(missing->stderr_text, "Error: Unable to read configuration file\r\n");
  EXPECT_EQ(tunnels(), std::vector<std::string>{});
}

TEST_F(EmulatedWireGuard, ReadsSectionAndKeyNamesWithoutCaseAndSkipsComments) {
  // The commented endpoint has no port and would be refused if it were read as a setting. The text
  // after the key must likewise be cut off with its blanks, or the key would be invalid. The real
  // endpoint holds colons inside its brackets, so the port has to be split off after the closing
  // bracket. Address and AllowedIPs are absent, and the configuration still installs.
  const std::string text = "[interface]\nprivatekey=" + std::string(kKey) +
                           "  # ours\n[PEER]\nPUBLICKEY = " + kOtherKey +
                           "\n# Endpoint = nowhere\nendpoint = [2001:db8::1]:51820\n";
  auto installed = run({"/installtunnelservice", write_config("office.conf", text)});
  EXPECT_EQ(installed->exit_code, 0) << installed->stderr_text;
  EXPECT_EQ(tunnels(), std::vector<std::string>{"office"});
}

TEST_F(EmulatedWireGuard, NeedsAdministratorRightsAndItsProgramFileUnderDriveC) {
  // The fixture has granted the rights, so they are withdrawn for the first part and given back
  // for the rest. The same file serves both parts: it can be installed later because the denied
  // attempt stored no tunnel.
  ASSERT_TRUE(state_.set_elevated(false));
  const std::string file = write_config("hx0.conf", kValid);
  auto denied = run({"/installtunnelservice", file});
  EXPECT_EQ(denied->exit_code, 1);
  EXPECT_EQ(denied->stderr_text, "Error: Access is denied.\r\n");
  EXPECT_EQ(tunnels(), std::vector<std::string>{});
  ASSERT_TRUE(state_.set_elevated(true));

  // Started by its installation path it exists only when its file lies there.
  const std::string installed = "C:\\Program Files\\WireGuard\\wireguard.exe";
  // A program that cannot start gives an error value without an exit code, unlike a refusal, which
  // is a finished run with exit code 1.
  auto absent = run({"/installtunnelservice", file}, installed);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().kind, ToolFailure::CannotStart);
  EXPECT_EQ(absent.error().message, "The system cannot find the file specified. (os error 2)");
  // The content does not matter, so an empty file makes the same command succeed.
  test::write_file(drive_c_beside(state_.file()) / "Program Files" / "WireGuard" / "wireguard.exe",
                   "");
  EXPECT_EQ(run({"/installtunnelservice", file}, installed)->exit_code, 0);

  // A configuration named by its Windows path is read from drive C:.
  test::write_file(drive_c_beside(state_.file()) / "Users" / "me" / "office.conf", kValid);
  // Here the configuration has a Windows path while the program goes by its bare name, so this
  // checks the mapping of the argument alone. The path `C:\Users\me\office.conf` leads to
  // `Users/me/office.conf` in the folder that stands for the drive.
  EXPECT_EQ(run({"/installtunnelservice", "C:\\Users\\me\\office.conf"})->exit_code, 0);
  EXPECT_EQ(tunnels(), (std::vector<std::string>{"hx0", "office"}));
}

TEST_F(EmulatedWireGuard, OtherFormsShowTheUsage) {
  // A known command without its path counts as a wrong form, just like an unsupported command. The
  // usage goes to the error stream with exit code 1, so callers see a failure.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"/installtunnelservice"}, {"/dumplog", "/tail"}, {"/tunnelservice", "x.conf"}}) {
    auto usage = run(args);
    EXPECT_EQ(usage->exit_code, 1);
    EXPECT_TRUE(usage->stderr_text.starts_with("Usage: wireguard.exe [\r\n"));
    EXPECT_EQ(usage->stdout_text, "");
  }
}

}  // namespace
}  // namespace hx::platform::emulated_windows
