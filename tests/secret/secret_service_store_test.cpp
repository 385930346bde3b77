// The credential store's Linux side against a real Secret Service: GNOME Keyring on a private
// session bus that these tests start themselves. Skipped, with the reason, where the programs for
// that are not installed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/credential_store.h"
#include "support/private_secret_service.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using platform::CredentialFault;
using platform::CredentialName;

const CredentialName kMistral{"com.halvorixsuite.app", "mistral_api_key"};
const CredentialName kOllama{"com.halvorixsuite.app", "ollama_api_key"};

// One private keyring serves the whole suite, and each test starts with both entries deleted. A
// test that locks or stops the keyring has to start it again before it ends, because SetUp only
// checks that the service is ready and does not repair it.
class SecretServiceStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (auto reason = PrivateSecretService::unavailable()) {
      // service_ stays null in this case; the reason kept here is what makes SetUp skip before it
      // uses the pointer.
      skip_reason_ = *reason;
      return;
    }
    service_ = new PrivateSecretService();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_TRUE(service_->ready()) << "the private Secret Service did not start";
    // The result is dropped on purpose: an entry that was not there is the normal case.
    for (const auto& name : {kMistral, kOllama}) (void)platform::delete_credential(name);
  }

  static PrivateSecretService& service() { return *service_; }

  static inline PrivateSecretService* service_ = nullptr;
  static inline std::string skip_reason_;
};

TEST_F(SecretServiceStore, StoresReadsReplacesAndDeletesAKey) {
  EXPECT_EQ(platform::read_credential(kMistral).error().fault, CredentialFault::NotFound);
  // The blanks belong to the secret; a store that trimmed its text would fail the next line.
  ASSERT_TRUE(platform::write_credential(kMistral, " first ", "Halvorix Suite API key"));
  EXPECT_EQ(platform::read_credential(kMistral), " first ");
  ASSERT_TRUE(platform::write_credential(kMistral, "second", "Halvorix Suite API key"));
  EXPECT_EQ(platform::read_credential(kMistral), "second");
  // The other account under the same service stays empty, so the account takes part in the lookup.
  EXPECT_EQ(platform::read_credential(kOllama).error().text,
            "No matching entry found in secure storage");
  ASSERT_TRUE(platform::delete_credential(kMistral));
  EXPECT_EQ(platform::read_credential(kMistral).error().fault, CredentialFault::NotFound);
  auto again = platform::delete_credential(kMistral);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text, "No matching entry found in secure storage");
}

TEST_F(SecretServiceStore, KeepsEmptyAndLongestSecretsAndRefusesLongerOnes) {
  ASSERT_TRUE(platform::write_credential(kOllama, "", "c"));
  // An empty secret is a stored value and must not be read as a missing entry.
  EXPECT_EQ(platform::read_credential(kOllama), "");
  std::string outside_bmp;
  // Each character takes 4 bytes in UTF-8 and also 4 in UTF-16, as two units of 2. 640 of them
  // make 2560 bytes either way, the longest secret accepted here; one more `x` is refused.
  for (int i = 0; i < 640; ++i) outside_bmp += "\xF0\x9F\x94\x91";
  ASSERT_TRUE(platform::write_credential(kOllama, outside_bmp, "c"));
  EXPECT_EQ(platform::read_credential(kOllama), outside_bmp);
  EXPECT_FALSE(platform::write_credential(kOllama, outside_bmp + "x", "c"));
  // A refused write leaves the earlier secret in place.
  EXPECT_EQ(platform::read_credential(kOllama), outside_bmp);
}

TEST_F(SecretServiceStore, TheItemCarriesTheServiceAccountAndTargetAttributes) {
  ASSERT_TRUE(
      platform::write_credential(kMistral, "k", "Halvorix Suite API key (mistral_api_key)"));
  // Asks the service over the bus instead of through the store, so the attributes are seen as
  // another program would find them. The target is the account, a dot and the service.
  auto found = dbus_send(service().address(),
                         {"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                          "org.freedesktop.Secret.Service.SearchItems",
                          "dict:string:string:target,mistral_api_key.com.halvorixsuite.app,"
                          "service,com.halvorixsuite.app,account,mistral_api_key"});
  ASSERT_TRUE(found);
  EXPECT_NE(found->find("/org/freedesktop/secrets/collection/"), std::string::npos) << *found;
}

TEST_F(SecretServiceStore, ASecretThatIsNotTextIsRefusedOnReading) {
  // The byte FF never occurs in UTF-8. The store itself takes it, and the fault shows only when
  // read_credential has to return text.
  ASSERT_TRUE(platform::system_credential_store()->write(kMistral, "bad \xFF", "c"));
  auto read = platform::read_credential(kMistral);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text, "Password cannot be UTF-8 encoded");
}

TEST_F(SecretServiceStore, KeysNeverLieInTheClearInTheKeyringsFiles) {
  const std::string key = "sk-plain-text-marker-5e1f";
  ASSERT_TRUE(platform::write_credential(kMistral, key, "c"));
  // Reading the key back proves that it was stored; otherwise its absence from the files would say
  // nothing.
  ASSERT_EQ(platform::read_credential(kMistral), key);
  int files = 0;
  const fs::path data = service().environment().at("XDG_DATA_HOME");
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(key), std::string::npos) << entry.path();
  }
  // With no file examined, the loop above would pass without having checked anything.
  EXPECT_GT(files, 0);
}

TEST_F(SecretServiceStore, ConcurrentCallsEachGetAnAnswer) {
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the counts need no lock; they are read after the
  // joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      // Four threads share each name, so a read may return another thread's key. Only success is
      // counted, not the text.
      const CredentialName& name = t % 2 == 0 ? kMistral : kOllama;
      for (int i = 0; i < 10; ++i) {
        if (!platform::write_credential(name, "key-" + std::to_string(t), "c")) ++failures[t];
        if (!platform::read_credential(name)) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

TEST_F(SecretServiceStore, ALockedCollectionAnswersAtOnceWithoutAPrompt) {
  ASSERT_TRUE(platform::write_credential(kMistral, "k", "c"));
  ASSERT_TRUE(service().lock_default_collection());
  const std::string locked =
      "Couldn't access platform secure storage: the default collection is locked";
  EXPECT_EQ(platform::read_credential(kMistral).error().text, locked);
  EXPECT_EQ(platform::write_credential(kMistral, "other", "c").error().text, locked);
  EXPECT_EQ(platform::delete_credential(kMistral).error().text, locked);
  // The keyring must be open again for the next test. Reading `k` also shows that neither the
  // refused write nor the refused delete changed the entry.
  ASSERT_TRUE(service().start_keyring());  // unlocked again with its password
  EXPECT_EQ(platform::read_credential(kMistral), "k");
}

TEST_F(SecretServiceStore, ABusWithoutASecretServiceAnswersAtOnce) {
  // Only the keyring ends; the bus stays, so the call meets a bus on which nobody offers the
  // service.
  service().stop_keyring();
  auto read = platform::read_credential(kMistral);
  ASSERT_FALSE(read);
  // This fault is kept apart from NotFound: no answer from the service does not mean that there is
  // no key.
  EXPECT_EQ(read.error().fault, CredentialFault::Unreachable);
  EXPECT_TRUE(read.error().text.starts_with("Couldn't access platform secure storage: "))
      << read.error().text;
  auto written = platform::write_credential(kMistral, "k", "c");
  EXPECT_EQ(written.error().fault, CredentialFault::Unreachable);
  ASSERT_TRUE(service().start_keyring());
}

}  // namespace
}  // namespace hx::test
