#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace hx::platform {
namespace {

TEST(Sha256, KnownDigestsWholeAndInPieces) {
  struct Case {
    std::string input;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha256_hex(c.input), c.hex);
    Sha256 hasher;
    for (std::size_t at = 0; at < c.input.size(); at += 4093)
      hasher.update(std::string_view(c.input).substr(at, 4093));
    EXPECT_EQ(hasher.finish_hex(), c.hex);
  }
}

TEST(Sha256, FinishingStartsOverAndBinaryBytesAreHashedWhole) {
  Sha256 hasher;
  hasher.update("abc");
  const std::string first = hasher.finish_hex();
  hasher.update("abc");
  EXPECT_EQ(hasher.finish_hex(), first);
  EXPECT_EQ(hasher.finish_hex(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(std::string("a\0b", 3)),
            "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138");
}

}  // namespace
}  // namespace hx::platform
