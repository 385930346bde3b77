// `wg genkey` and `wg pubkey`: X25519 keys as Base64 and a line feed, through the process's random
// source and OpenSSL.

#include <gtest/gtest.h>

#include "fakes/scoped_fake.h"
#include "fakes/scripted_random.h"
#include "platform/emulated_windows/host.h"
#include "platform/windows_path.h"
#include "platform/wireguard_values.h"
#include "support/temp_folder.h"

namespace hx::platform::emulated_windows {
// Declared here by hand because none of the included headers is relied on for it; the signature
// and namespace must match the definition, or the test does not link.
std::unique_ptr<EmulatedTool> make_wg_tool();

namespace {

// RFC 7748, section 6.1: Alice's private and public key.
constexpr const char* kAlicePrivate = "dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=";
constexpr const char* kAlicePublic = "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=";
constexpr const char* kBadKey = "wg: Key is not the correct length or format\n";

// Each test gets its own state file, so nothing carries over between tests. The member order
// matters: `state_` is initialised from `folder_.path()`, so `folder_` has to be declared first,
// and it is then also destroyed after the state.
class EmulatedWg : public ::testing::Test {
 protected:
  ToolResult run(std::vector<std::string> args, std::optional<std::string> input = std::nullopt,
                 std::string program = "wg") {
    ToolRequest request{std::move(program), std::move(args)};
    request.stdin_text = std::move(input);
    return tool_->run(request, state_);
  }

  test::TempFolder folder_;
  EmulatedState state_{state_file_in(folder_.path())};
  std::unique_ptr<EmulatedTool> tool_ = make_wg_tool();
};

// Clamping clears the low three bits of the first byte, clears the top bit of the last and sets
// its next bit. With all bytes 0xff, the first becomes 0xf8 and the last 0x7f; with bytes 0 to 31,
// the first stays 0 and the last goes from 0x1f to 0x5f.
TEST_F(EmulatedWg, GenkeyClampsThirtyTwoRandomBytesAsX25519Does) {
  const struct {
    std::uint8_t fill_from;  // the scripted bytes count up from this value
    std::uint8_t step;
    const char* key;
  } cases[] = {
      {0xff, 0, "+P///////////////////////////////////////38="},
      {0, 1, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHl8="},
  };
  for (const auto& c : cases) {
    test::ScopedFake<test::ScriptedRandom> random;
    for (int i = 0; i < 32; ++i)
      random->append({static_cast<std::uint8_t>(c.fill_from + i * c.step)});
    auto key = run({"genkey"});
    ASSERT_TRUE(key);
    EXPECT_EQ(key->exit_code, 0);
    EXPECT_EQ(key->stdout_text, std::string(c.key) + "\n");
    // Nothing left over shows that genkey took all 32 scripted bytes.
    EXPECT_EQ(random->remaining(), 0u);
  }
}

TEST_F(EmulatedWg, PubkeyAnswersThePublicKeyOfTheKeyOnItsInput) {
  // Surrounding line ends are accepted, but further text after the key is not. The refused keys
  // are too short in two ways: one lacks a single character, and the four-character one is
  // well-formed Base64 for three bytes instead of 32.
  const struct {
    std::optional<std::string> input;
    int exit_code;
    std::string out, err;
  } cases[] = {
      {kAlicePrivate, 0, std::string(kAlicePublic) + "\n", ""},
      {std::string(kAlicePrivate) + "\r\n", 0, std::string(kAlicePublic) + "\n", ""},
      {std::nullopt, 1, "", kBadKey},
      {"", 1, "", kBadKey},
      {std::string(kAlicePrivate).substr(1), 1, "", kBadKey},
      {std::string(kAlicePrivate) + " extra", 1, "", kBadKey},
      {"aHgw", 1, "", kBadKey},
  };
  for (const auto& c : cases) {
    // The label keeps a missing input apart from an empty one, which would otherwise look the same
    // in a failure message.
    SCOPED_TRACE(c.input.value_or("<no input>"));
    auto answer = run({"pubkey"}, c.input);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->exit_code, c.exit_code);
    EXPECT_EQ(answer->stdout_text, c.out);
    EXPECT_EQ(answer->stderr_text, c.err);
  }
}

TEST_F(EmulatedWg, AGeneratedKeyHasAPublicKey) {
  auto key = run({"genkey"});
  ASSERT_TRUE(key);
  std::string text = key->stdout_text;
  ASSERT_TRUE(text.ends_with('\n'));
  // The line feed belongs to the output and not to the key, so it goes before the key is checked
  // on its own.
  text.pop_back();
  EXPECT_TRUE(check_wireguard_key(text).has_value());
  auto public_key = run({"pubkey"}, text);
  EXPECT_EQ(public_key->exit_code, 0);
  // 32 bytes make 44 Base64 characters, and the line feed is the 45th.
  EXPECT_EQ(public_key->stdout_text.size(), 45u);
  EXPECT_NE(public_key->stdout_text, key->stdout_text);
}

TEST_F(EmulatedWg, OtherFormsShowTheUsageAndAMissingInstallationCannotStart) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"show"}, {"genkey", "x"}}) {
    auto usage = run(args);
    EXPECT_EQ(usage->exit_code, 1);
    EXPECT_EQ(usage->stdout_text, "");
    EXPECT_TRUE(usage->stderr_text.starts_with("Usage: wg <cmd> [<args>]\n"));
  }
  const std::string installed = "C:\\Program Files\\WireGuard\\wg.exe";
  auto absent = run({"genkey"}, std::nullopt, installed);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().kind, ToolFailure::CannotStart);
  // An empty file is enough, because the emulation asks whether the program file exists and runs
  // its own code in its place.
  test::write_file(drive_c_beside(state_.file()) / "Program Files" / "WireGuard" / "wg.exe", "");
  EXPECT_EQ(run({"genkey"}, std::nullopt, installed)->exit_code, 0);
}

}  // namespace
}  // namespace hx::platform::emulated_windows
