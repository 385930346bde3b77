/*
 * Checks new_uuid_string on scripted random bytes, on a script that runs short, and on the real
 * random source. The scripted tests create their fake before asking for an id, and the last test
 * creates none.
 */
#include "core/text/uuid.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <stdexcept>

#include "fakes/scoped_fake.h"
#include "fakes/scripted_random.h"
#include "support/text_pattern.h"

namespace hx::core {
namespace {

struct UuidCase {
  std::array<std::uint8_t, 16> bytes;
  const char* text;
};

// Byte 6 keeps its low four bits below a 4, and byte 8 its low six below binary 10: 0x1b becomes
// 0x4b and 0x7c becomes 0xbc.
TEST(Uuid, SetsVersionAndVariantBitsOverTheRandomBytes) {
  const UuidCase cases[] = {
      {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e,
        0x0f},
       "00010203-0405-4607-8809-0a0b0c0d0e0f"},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff},
       "ffffffff-ffff-4fff-bfff-ffffffffffff"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "00000000-0000-4000-8000-000000000000"},
      {{0xde, 0xad, 0xbe, 0xef, 0xca, 0xfe, 0x1b, 0xad, 0x7c, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9a,
        0xbc},
       "deadbeef-cafe-4bad-bc00-123456789abc"},
  };
  for (const UuidCase& c : cases) {
    test::ScopedFake<test::ScriptedRandom> random;
    random->append(c.bytes);
    EXPECT_EQ(new_uuid_string(), c.text);
    // Nothing left over means the id took all 16 bytes.
    EXPECT_EQ(random->remaining(), 0u);
  }
}

TEST(Uuid, FailingRandomSourceIsNotPaperedOver) {
  test::ScopedFake<test::ScriptedRandom> random;
  // Three bytes are too few for an id, so the call must throw instead of returning a partly random
  // one.
  random->append({0x01, 0x02, 0x03});
  EXPECT_THROW(new_uuid_string(), std::runtime_error);
}

TEST(Uuid, RealSourceGivesDistinctVersionFourIds) {
  const test::TextPattern shape(test::kUuidV4Pattern);
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = new_uuid_string();
    ASSERT_EQ(id.size(), 36u);
    ASSERT_TRUE(shape.matches(id)) << id;
    seen.insert(id);
  }
  // The set drops duplicates, so a full count proves that no id came twice.
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace hx::core
