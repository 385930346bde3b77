// Rule packs verified against keys and signatures that the openssl tool made in the test.

#include <gtest/gtest.h>

#include <stdexcept>

#include "flagship_fixture.h"
#include "modules/flagship/rule_packs.h"
#include "platform/tool_runner.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using ipc::Json;

// Runs the openssl tool with `args`; a failure ends the test with openssl's own words.
void openssl(const std::vector<std::string>& args) {
  const auto ran = platform::process_tool_runner().run({"openssl", args});
  // A tool that could not be started has only an error, while one that ran and failed has an exit
  // code and its stderr, so the two are told apart here. Throwing, rather than returning a flag,
  // ends the test before a later step can use a key or signature that was never made.
  if (!ran) throw std::runtime_error("openssl could not run: " + ran.error().message);
  if (ran->exit_code != 0)
    throw std::runtime_error("openssl failed (" + std::to_string(ran->exit_code) +
                             "): " + ran->stderr_text);
}

// Tests build their state in steps: make_key, then install_publisher for the trusted key, then
// install_pack, then the commands. A step left out is itself a case, such as a signed pack with no
// publisher key.
class RulePacks : public FlagshipCommands {
 protected:
  fs::path packs() const { return flagship::rule_pack_folder(); }

  // A fresh Ed25519 key pair: the private key's file, and its public key as the publisher's.
  fs::path make_key(const std::string& name) {
    const fs::path key = keys_.path() / (name + ".key");
    openssl({"genpkey", "-algorithm", "ed25519", "-out", key.string()});
    return key;
  }
  // Only the public half goes into publisher.pem. The folder is created first because openssl does
  // not create it for -out, and a second call replaces the earlier publisher.
  void install_publisher(const fs::path& key) {
    fs::create_directories(packs());
    openssl({"pkey", "-in", key.string(), "-pubout", "-out", (packs() / "publisher.pem").string()});
  }
  // The pack is written before signing because openssl signs the bytes of the file on disk.
  // Ed25519 signs the message itself and not a digest of it, hence -rawin. The signature is a
  // separate file, so calling this again with the same id replaces both and undoes earlier damage.
  void install_pack(const std::string& id, const std::string& content, const fs::path& key) {
    write_file(packs() / (id + ".pack"), content);
    openssl({"pkeyutl", "-sign", "-rawin", "-inkey", key.string(), "-in",
             (packs() / (id + ".pack")).string(), "-out", (packs() / (id + ".pack.sig")).string()});
  }
  // A signature that does not verify is still a successful command: the answer carries verified as
  // false and the reason in details. Only an unknown id makes the command fail.
  Json verify(const std::string& id) {
    return success("verify_rule_pack_signature", {{"packId", id}});
  }

  TempFolder keys_;
};

// The pack is signed correctly, so the missing publisher.pem is the only reason left for refusing
// it.
TEST_F(RulePacks, WithoutAPublisherKeyNothingVerifies) {
  const fs::path key = make_key("publisher");
  install_pack("pack-core-malware", "rule a {}", key);
  const Json status = success("get_signed_rule_pack_status");
  EXPECT_EQ(status["enforcement_enabled"], false);
  ASSERT_EQ(status["packs"].size(), 3u);
  EXPECT_EQ(status["packs"][0]["installed"], true);
  EXPECT_EQ(status["packs"][1]["installed"], false);
  for (const auto& pack : status["packs"]) {
    EXPECT_EQ(pack["signature_status"], "not verified");
    EXPECT_EQ(pack["last_verified"], nullptr);
    EXPECT_EQ(pack["publisher"], "Halvorix Labs");
  }
  // Reading the value as a string throws on null, so this also proves that one installed pack is
  // enough for a sync time.
  EXPECT_TRUE(status["last_sync"].get<std::string>().ends_with("+00:00"));
  const Json verification = verify("pack-core-malware");
  EXPECT_EQ(verification["verified"], false);
  EXPECT_EQ(verification["details"].get<std::string>().find("succeeded"), std::string::npos);
  EXPECT_NE(verification["details"].get<std::string>().find("no publisher key"), std::string::npos);
}

TEST_F(RulePacks, APackSignedWithThePublisherKeyVerifiesWithTheSuccessText) {
  const fs::path key = make_key("publisher");
  install_publisher(key);
  install_pack("pack-behavior-chain", "rule chain {}", key);
  const Json verification = verify("pack-behavior-chain");
  // The whole object is compared, so an added, missing or renamed field fails the test as well as
  // a wrong value.
  EXPECT_EQ(
      verification,
      Json({{"pack_id", "pack-behavior-chain"},
            {"verified", true},
            {"signer", "Halvorix Labs"},
            {"details", "Signature verification succeeded for Behavior Chain Pack 2026.02.08.3"}}));
  const Json status = success("get_signed_rule_pack_status");
  EXPECT_EQ(status["enforcement_enabled"], true);
  EXPECT_EQ(status["packs"][2]["signature_status"], "verified");
  EXPECT_TRUE(status["packs"][2]["last_verified"].is_string());
  EXPECT_EQ(status["packs"][0]["signature_status"], "not verified");
  EXPECT_EQ(status["packs"][0]["last_verified"], nullptr);
}

TEST_F(RulePacks, AChangedByteAnotherKeyOrAMissingSignatureDoNotVerify) {
  const fs::path publisher = make_key("publisher");
  const fs::path stranger = make_key("stranger");
  install_publisher(publisher);
  struct Case {
    std::string name;
    std::function<void()> spoil;
    std::string why;
  };
  // The lambdas below hold this path and the keys by reference, so these must be declared before
  // the cases and outlive them.
  const fs::path pack = packs() / "pack-network-ioc.pack";
  // The changed byte keeps the length and alters one letter. The stranger's signature is valid for
  // the same content, but under a key that is not the publisher's. The three bytes of "abc" fall
  // short of the 64 of an Ed25519 signature and must give a plain mismatch.
  const std::vector<Case> cases{
      {"changed byte", [&] { write_file(pack, "rule iOc {}"); }, "does not match"},
      {"another key", [&] { install_pack("pack-network-ioc", "rule ioc {}", stranger); },
       "does not match"},
      {"missing signature", [&] { fs::remove(fs::path(pack).concat(".sig")); }, "no signature"},
      {"short signature", [&] { write_file(fs::path(pack).concat(".sig"), "abc"); },
       "does not match"},
      {"not installed", [&] { fs::remove(pack); }, "not installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts from a good pack that is shown to verify, so the refusal that follows can
    // only come from spoil().
    install_pack("pack-network-ioc", "rule ioc {}", publisher);
    ASSERT_EQ(verify("pack-network-ioc")["verified"], true);
    c.spoil();
    const Json verification = verify("pack-network-ioc");
    EXPECT_EQ(verification["verified"], false);
    const std::string details = verification["details"];
    EXPECT_NE(details.find(c.why), std::string::npos) << details;
    EXPECT_EQ(details.find("succeeded"), std::string::npos);
    // The pack verified a moment ago in this round, so this shows that the earlier success does
    // not linger in the status.
    EXPECT_EQ(success("get_signed_rule_pack_status")["packs"][1]["signature_status"],
              "not verified");
  }
}

TEST_F(RulePacks, AnIdInAnotherLetterCaseIsUnknown) {
  EXPECT_EQ(failure("verify_rule_pack_signature", {{"packId", "PACK-CORE-MALWARE"}}),
            "Unknown rule pack: PACK-CORE-MALWARE");
  EXPECT_EQ(failure("verify_rule_pack_signature", {{"packId", ""}}), "Unknown rule pack: ");
}

TEST_F(RulePacks, AKeyOfAnotherKindIsNoPublisherKey) {
  // The key made here is an elliptic curve key on P-256. Its PEM is well formed, so enforcement
  // must depend on the kind of key and not just on whether the file parses.
  const fs::path rsa = keys_.path() / "rsa.key";
  openssl(
      {"genpkey", "-algorithm", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", rsa.string()});
  install_publisher(rsa);
  EXPECT_EQ(success("get_signed_rule_pack_status")["enforcement_enabled"], false);
  write_file(packs() / "publisher.pem", "not a key");
  EXPECT_EQ(success("get_signed_rule_pack_status")["enforcement_enabled"], false);
}

TEST_F(RulePacks, WithNoPackFileThereIsNoSyncTime) {
  const Json status = success("get_signed_rule_pack_status");
  EXPECT_EQ(status["last_sync"], nullptr);
  for (const auto& pack : status["packs"]) EXPECT_EQ(pack["installed"], false);
}

}  // namespace
}  // namespace hx::test
