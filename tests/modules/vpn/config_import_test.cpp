// Importing a WireGuard configuration file: its last Endpoint and PublicKey, checked, as a custom
// server that is not kept.

#include <gtest/gtest.h>

#include "vpn_fixture.h"

namespace hx::test {
namespace {

using ipc::Json;

// Writes WireGuard configuration files into the temporary folder, imports them through the
// dispatcher and compares the whole answer or the failure text. The table of file texts covers how
// lines are matched, which peer wins and how key, endpoint, encoding and size are checked. A
// second test imports one file twice to show that nothing is stored, and a third passes paths that
// cannot be read as a file. All three rest on the fixture's fresh state, in which no custom server
// exists yet.
constexpr const char* kKey = "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=";
constexpr const char* kOtherKey = "3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK08=";
constexpr const char* kMissing = "Invalid WireGuard config: missing Endpoint or PublicKey";

// `lines` must end with a line break, since AllowedIPs is appended straight after it. The
// [Interface] part carries kOtherKey as PrivateKey, so an import that took the wrong key line
// would answer a key other than kKey.
std::string peer_section(const std::string& lines) {
  return "[Interface]\nPrivateKey = " + std::string(kOtherKey) +
         "\nAddress = 10.0.0.2/32\n\n[Peer]\n" + lines + "AllowedIPs = 0.0.0.0/0\n";
}

TEST_F(VpnCommands, ImportReadsTheFilesEndpointAndKey) {
  const std::string key = kKey;
  // A line is recognised by how it starts, so PublicKeyX is read as the key, but upper and lower
  // case differ and the = is required. No section header is needed. Of two peers the later one
  // counts: b.example:2, not a.example:1. The lone carriage return stays inside the endpoint's
  // value, which therefore fails for its host and not for a missing port. The last case puts a
  // valid key and endpoint before 65536 # characters, so that only the size can fail it.
  const struct {
    const char* label;
    std::string text;
    std::string endpoint;  // empty: the import fails with `failure`
    std::string public_key;
    std::string failure;
  } cases[] = {
      {"a valid file", peer_section("PublicKey = " + key + "\nEndpoint = vpn.example.net:51820\n"),
       "vpn.example.net:51820", key},
      {"CRLF lines", "[Peer]\r\nPublicKey = " + key + "\r\nEndpoint = 203.0.113.7:51820\r\n",
       "203.0.113.7:51820", key},
      {"PublicKeyX counts", "PublicKeyX = " + key + "\nEndpoint = [2001:db8::1]:443\n",
       "[2001:db8::1]:443", key},
      {"the last peer wins",
       peer_section("PublicKey = " + std::string(kOtherKey) + "\nEndpoint = a.example:1\n") +
           "[Peer]\nPublicKey=" + key + "\nEndpoint=b.example:2\n",
       "b.example:2", key},
      {"lower-case endpoint is not read",
       "PublicKey = " + key + "\nendpoint = vpn.example.net:51820\n", "", "", kMissing},
      {"an empty key", "PublicKey =\nEndpoint = vpn.example.net:51820\n", "", "", kMissing},
      {"a key line without =", "PublicKey " + key + "\nEndpoint = vpn.example.net:51820\n", "", "",
       kMissing},
      {"nothing", "", "", "", kMissing},
      {"a bad key", "PublicKey = bm90IGEga2V5\nEndpoint = vpn.example.net:51820\n", "", "",
       "Invalid WireGuard config: PublicKey is not the Base64 text of a 32-byte key"},
      {"a key one character short",
       "PublicKey = " + key.substr(1) + "\nEndpoint = vpn.example.net:51820\n", "", "",
       "Invalid WireGuard config: PublicKey is not the Base64 text of a 32-byte key"},
      {"an endpoint without port", "PublicKey = " + key + "\nEndpoint = vpn.example.net\n", "", "",
       "Invalid WireGuard config: Endpoint is not host:port"},
      {"an endpoint with port 0", "PublicKey = " + key + "\nEndpoint = vpn.example.net:0\n", "", "",
       "Invalid WireGuard config: Endpoint has a port that is not a number from 1 to 65535"},
      {"a line break in the endpoint's host",
       "PublicKey = " + key + "\nEndpoint = evil\rDNS=1.2.3.4:53\n", "", "",
       "Invalid WireGuard config: Endpoint has a host that is not a host name, an IPv4 address or "
       "a "
       "bracketed IPv6 address"},
      {"not UTF-8", "PublicKey = " + key + "\nEndpoint = caf\xe9.example:1\n", "", "",
       "Failed to read config file: stream did not contain valid UTF-8"},
      {"above 64 KiB",
       "PublicKey = " + key + "\nEndpoint = a.example:1\n" + std::string(64 * 1024, '#'), "", "",
       "Failed to read config file: the file is larger than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto file = temp_.path() / "import.conf";
    write_file(file, c.text);
    auto reply = call("import_wireguard_config", {{"configPath", file.string()}});
    if (c.endpoint.empty()) {
      EXPECT_EQ(failure_text(reply), c.failure);
      continue;
    }
    ASSERT_EQ(reply.outcome, ipc::Outcome::Success) << reply.value.dump();
    Json server = reply.value;
    const std::string id = server["id"];
    EXPECT_TRUE(id.starts_with("custom-")) << id;
    // The prefix takes 7 characters, which leaves 36 for the part that differs between imports.
    EXPECT_EQ(id.size(), 7u + 36u);
    // The id cannot be predicted, so it is checked by shape and taken out. The rest is compared as
    // one object, which also catches a field that is added or missing.
    server.erase("id");
    EXPECT_EQ(server, (Json{{"name", "Custom Server"},
                            {"country", "Unknown"},
                            {"country_code", "XX"},
                            {"city", "Unknown"},
                            {"endpoint", c.endpoint},
                            {"public_key", c.public_key},
                            {"load", 0},
                            {"ping", nullptr},
                            {"protocol", "WireGuard"},
                            {"free", true}}));
  }
}

// One id is tried through connect and the other through ping, because a server that had been kept
// would be found by its id in either command.
TEST_F(VpnCommands, ImportAnswersANewIdEachTimeAndKeepsNothing) {
  const auto file = temp_.path() / "office.conf";
  write_file(file,
             peer_section("PublicKey = " + std::string(kKey) + "\nEndpoint = o.example:51820\n"));
  const std::string first =
      success("import_wireguard_config", {{"configPath", file.string()}})["id"];
  const std::string second =
      success("import_wireguard_config", {{"configPath", file.string()}})["id"];
  EXPECT_NE(first, second);
  EXPECT_EQ(failure("connect_vpn", {{"serverId", first}}), "Server not found: " + first);
  EXPECT_EQ(failure("ping_vpn_server", {{"serverId", second}}), "Server not found: " + second);
  // A kept import would raise this count to 9 or 10.
  EXPECT_EQ(success("get_vpn_servers").size(), 8u);
}

TEST_F(VpnCommands, ImportOfWhatIsNoFileFailsWithTheReason) {
  std::filesystem::create_directory(temp_.path() / "folder");
  // /dev/zero exists but has no end, so the kind of file must be settled without reading to its
  // end. The NUL is added as a one-character string because a plain literal would be cut off at
  // it; the path is refused, not shortened to a.conf.
  const struct {
    std::string path;
    std::string failure;
  } cases[] = {
      {(temp_.path() / "missing.conf").string(),
       "Failed to read config file: No such file or directory (os error 2)"},
      {(temp_.path() / "folder").string(), "Failed to read config file: not a regular file"},
      {"/dev/zero", "Failed to read config file: not a regular file"},
      {(temp_.path() / "a.conf").string() + std::string(1, '\0') + "x",
       "Failed to read config file: file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure("import_wireguard_config", {{"configPath", c.path}}), c.failure);
  }
}

}  // namespace
}  // namespace hx::test
