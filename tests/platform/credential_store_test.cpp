// The checked credential operations: the Windows Credential Manager's limits on every platform,
// and stored secrets that are not text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_credential_store.h"
#include "fakes/scoped_fake.h"
#include "platform/credential_store.h"

namespace hx::test {
namespace {

using platform::CredentialFault;
using platform::CredentialName;

// The service comes first and the account second, the reverse of their order in the target name.
const CredentialName kName{"com.halvorixsuite.app", "mistral_api_key"};

// Repeats a whole UTF-8 sequence, which the fill constructor of std::string cannot do because it
// repeats a single byte.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CredentialStore, TheTargetNameIsTheAccountAFullStopAndTheService) {
  EXPECT_EQ(kName.target(), "mistral_api_key.com.halvorixsuite.app");
}

// Characters up to U+FFFF take one unit and those above take two, however many bytes they have in
// UTF-8: three bytes can be 1 unit and four bytes 2. The last case adds up to 1 + 2 + 1 = 4.
TEST(CredentialStore, Utf16LengthCountsCodeUnits) {
  struct Case {
    std::string text;
    std::size_t units;
  };
  const std::vector<Case> cases{{"", 0},
                                {"abc", 3},
                                {"\xC3\xA9", 1},             // é
                                {"\xE2\x82\xAC", 1},         // €
                                {"\xF0\x9F\x94\x91", 2},     // U+1F511
                                {"a\xF0\x90\x80\x80z", 4}};  // U+10000 between letters
  for (const Case& c : cases) EXPECT_EQ(platform::utf16_length(c.text), c.units) << c.text;
}

// The limit of 2560 in the message corresponds to 1280 UTF-16 units of two bytes each. It is
// neither a character nor a UTF-8 byte count: 640 four-byte characters fill it exactly, while 1280
// three-byte ones also fit. An empty secret is allowed.
TEST(CredentialStore, ASecretOverTheLimitIsRefusedBeforeTheStoreIsAsked) {
  ScopedFake<FakeCredentialStore> store;
  struct Case {
    std::string secret;
    bool fits;
  };
  const std::vector<Case> cases{{repeated("x", 1280), true},
                                {repeated("x", 1281), false},
                                {repeated("\xF0\x9F\x94\x91", 640), true},
                                {repeated("\xF0\x9F\x94\x91", 641), false},
                                {repeated("\xE2\x82\xAC", 1280), true},  // 3,840 bytes of UTF-8
                                {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secret.size());
    // Taken anew for each case, because the writes that fit may reach the store and raise the
    // count.
    const int before = store->calls();
    auto written = platform::write_credential(kName, c.secret, "comment");
    EXPECT_EQ(written.has_value(), c.fits);
    if (!c.fits) {
      EXPECT_EQ(written.error().fault, CredentialFault::Refused);
      EXPECT_EQ(written.error().text,
                "Attribute 'password' is longer than platform limit of 2560 chars");
      EXPECT_EQ(store->calls(), before);
    }
  }
}

// Both limits are inclusive. The target is measured as a whole, so a one-letter account and the
// full stop leave 32,765 characters for the service; one more makes 32,768 and is refused.
TEST(CredentialStore, NamesOverTheirLimitsAreRefused) {
  ScopedFake<FakeCredentialStore> store;
  EXPECT_TRUE(platform::check_credential_name({"s", std::string(513, 'a')}));
  EXPECT_EQ(platform::check_credential_name({"s", std::string(514, 'a')}).error().text,
            "Attribute 'user' is longer than platform limit of 513 chars");
  // account "." service: 1 + 1 + 32,765 characters
  EXPECT_TRUE(platform::check_credential_name({std::string(32'765, 's'), "a"}));
  EXPECT_EQ(platform::check_credential_name({std::string(32'766, 's'), "a"}).error().text,
            "Attribute 'target' is longer than platform limit of 32767 chars");
  // Reading and deleting check the name as well, and the call count of zero below shows that the
  // store was not asked.
  EXPECT_FALSE(platform::read_credential({"s", std::string(514, 'a')}));
  EXPECT_FALSE(platform::delete_credential({"s", std::string(514, 'a')}));
  EXPECT_EQ(store->calls(), 0);
}

TEST(CredentialStore, AStoredSecretThatIsNotUtf8IsNoText) {
  ScopedFake<FakeCredentialStore> store;
  // In order: a byte that UTF-8 does not use, a sequence cut short, an encoded surrogate (U+D800),
  // an overlong form of '/', and a code point above U+10FFFF. A decoder that looked only at lead
  // and continuation bytes would let the last three through.
  for (const std::string bad : {"\xFF", "ab\xC3", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"}) {
    // Puts the bytes straight under the target name, the key that the checked read must look up.
    store->put_raw(kName.target(), bad);
    auto read = platform::read_credential(kName);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().fault, CredentialFault::Refused);
    EXPECT_EQ(read.error().text, "Password cannot be UTF-8 encoded");
  }
  // Valid text comes back exactly as stored, without its spaces being trimmed.
  store->put_raw(kName.target(), " spaced ");
  EXPECT_EQ(platform::read_credential(kName), " spaced ");
}

TEST(CredentialStore, TheStoresFailuresPassThroughWithTheirTexts) {
  ScopedFake<FakeCredentialStore> store;
  // Nothing has been stored yet, so reading and deleting both meet a missing entry.
  EXPECT_EQ(platform::read_credential(kName).error().text,
            "No matching entry found in secure storage");
  EXPECT_EQ(platform::delete_credential(kName).error().fault, CredentialFault::NotFound);
  // The detail follows a fixed prefix for a store that cannot be reached; a general failure,
  // checked at the end, has a prefix of its own.
  store->fail_with(platform::credential_unreachable("the default collection is locked"));
  auto written = platform::write_credential(kName, "k", "c");
  EXPECT_EQ(written.error().fault, CredentialFault::Unreachable);
  EXPECT_EQ(written.error().text,
            "Couldn't access platform secure storage: the default collection is locked");
  EXPECT_EQ(platform::credential_failure("boom").text, "Platform secure storage failure: boom");
}

}  // namespace
}  // namespace hx::test
