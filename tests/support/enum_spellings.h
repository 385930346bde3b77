#pragma once
// Checks that an enumeration reads and writes exactly the given spellings, in declared order,
// and refuses any other text with the list of its variants.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipc/decode.h"
#include "ipc/encode.h"

namespace hx::test {

template <class E>
void expect_spellings(const std::vector<std::string>& spellings) {
  using ipc::Json;
  SCOPED_TRACE(std::string(ipc::enum_table<E>.name));
  ASSERT_EQ(ipc::enum_table<E>.variants.size(), spellings.size());
  std::string listed;
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    auto read = ipc::decode<E>(Json(spellings[i]));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(static_cast<std::size_t>(*read), i) << "declared order";
    EXPECT_EQ(ipc::encode(*read), Json(spellings[i]));
    listed += (i ? ", `" : "`") + spellings[i] + "`";
  }
  auto refused = ipc::decode<E>(Json("NoSuchVariant"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "unknown variant `NoSuchVariant`, expected one of " + listed);
}

}  // namespace hx::test
