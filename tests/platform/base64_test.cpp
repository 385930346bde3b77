/*
 * Checks that Base64 text and bytes correspond one to one: each byte string has a single text, and
 * any other spelling is refused with a reason. Encoding, decoding and the check without decoding
 * are run on the same vectors, so that they cannot drift apart. The writer that takes bytes in
 * pieces is held to the result of the one-call encoder. Refusals are compared word for word, which
 * makes the error texts part of the contract.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hx::platform {
namespace {

// RFC 4648, section 10, and bytes that use the alphabet's last two characters.
const std::pair<std::string, std::string> kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\xfb\xff\xbf\x00", 4), "+/+/AA=="},
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  for (const auto& [bytes, text] : kVectors) {
    SCOPED_TRACE(text);
    EXPECT_EQ(base64_encode(bytes), text);
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, bytes);
    // The check returns the decoded size, not the text length: "Zm9vYg==" has eight characters and
    // stands for 4 bytes.
    EXPECT_EQ(base64_check(text), bytes.size());
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // 37 leaves 1 when divided by 3, so lengths 0, 37 and 74 leave 0, 1 and 2 bytes over, and the
  // loop keeps passing through all three padding forms.
  for (std::size_t length = 0; length <= bytes.size(); length += 37) {
    auto decoded = base64_decode(base64_encode(bytes.substr(0, length)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, bytes.substr(0, length));
  }
}

// However the bytes are cut into pieces, the writer's text is that of the whole.
TEST(Base64, AWriterOfPiecesWritesTheTextOfTheWhole) {
  std::string bytes;
  // The cast keeps the low eight bits, and as 7 shares no factor with 256, the 200 bytes all
  // differ. A piece that was lost, repeated or swapped would therefore change the text.
  for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<char>(i * 7 + 3));
  for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 199u, 200u}) {
    const std::string whole = bytes.substr(0, length);
    // Three bytes make four characters, so with sizes other than 3 the writer has to carry one or
    // two bytes over to the next append.
    for (std::size_t piece : {1u, 2u, 3u, 4u, 7u, 64u}) {
      SCOPED_TRACE(testing::Message() << length << " bytes in pieces of " << piece);
      Base64Writer writer;
      // Reserving is done for one size only, which shows that it is optional and leaves the text
      // unchanged.
      if (piece == 4) writer.reserve(length);
      for (std::size_t at = 0; at < length; at += piece) writer.append(whole.substr(at, piece));
      // Finishing uses up the writer, hence the move; bytes still carried over are written with
      // their padding here.
      EXPECT_EQ(std::move(writer).finish(), base64_encode(whole));
    }
  }
}

// What a lenient reader takes, each with the reason it is refused.
TEST(Base64, RefusesEveryTextWithMoreThanOneReading) {
  // Stray bytes and misplaced padding are reported ahead of a bad length: "Zg===" has five
  // characters but is refused for its padding. One character over a multiple of four holds just 6
  // bits, less than a byte, so "Zm9vY" has an invalid length rather than missing padding. In
  // "Zh==" the 'h' is 33, binary 100001, and its low four bits belong to no byte; were they
  // ignored, it would read as "f", just like "Zg==".
  const std::pair<const char*, const char*> cases[] = {
      {"Zm9vYg", "missing padding"},
      {"Zm9vYmE", "missing padding"},
      {"Zm9vYg=", "missing padding"},
      {"Zm9vY", "invalid length 5"},
      {"Zm9v*mFy", "invalid character '*' at offset 4"},
      {"Zm9v\nYmFy", "invalid byte 0x0A at offset 4"},
      {"Zm9v YmFy", "invalid byte 0x20 at offset 4"},
      {"Zm9vYmFy\r\n", "invalid byte 0x0D at offset 8"},
      {"Zm9v-_Fy", "invalid character '-' at offset 4"},
      {"Zg==Zm8=", "misplaced padding at offset 2"},
      {"Zm8=Zm8=", "misplaced padding at offset 3"},
      {"====", "misplaced padding at offset 0"},
      {"Z===", "misplaced padding at offset 1"},
      {"Zm9v====", "misplaced padding at offset 4"},
      {"Zg===", "misplaced padding at offset 4"},
      {"Zm8==", "misplaced padding at offset 4"},
      {"Zh==", "non-zero padding bits"},
      {"Zm9=", "non-zero padding bits"},
      {"\xc3\xa9\xc3\xa9", "invalid byte 0xC3 at offset 0"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    auto decoded = base64_decode(text);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), reason);
    // The check without decoding refuses it in the same words.
    EXPECT_EQ(base64_check(text), std::unexpected(std::string(reason)));
  }
}

TEST(Base64, ReadsOnlyCanonicalPaddedText) {
  const std::vector<std::uint8_t> bytes = {'h', 'x', '0'};
  EXPECT_EQ(base64_encode(bytes), "aHgw");
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{}), "");
  EXPECT_EQ(base64_decode("aHgw"), "hx0");
  EXPECT_EQ(base64_decode("aA=="), "h");
  EXPECT_EQ(base64_decode(""), "");
  // "aB==" fails on its spare bits, as 'B' is 1, and the last entry is two encoded texts joined,
  // where padding may not stand in the middle.
  for (const char* refused :
       {"aHg", "aHgw=", " aHgw", "aHgw\n", "aB==", "a===", "====", "aH-w", "aHg=aHgw"}) {
    EXPECT_FALSE(base64_decode(refused)) << refused;
  }
}

}  // namespace
}  // namespace hx::platform
