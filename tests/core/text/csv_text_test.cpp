// Fields of the comma-separated lines Windows tools print.

#include "core/text/csv_text.h"

#include <gtest/gtest.h>

namespace hx::core {
namespace {

TEST(CsvText, QuotedCommasStayInTheirField) {
  const struct {
    const char* line;
    std::vector<std::string> fields;
  } cases[] = {
      {R"("mimikatz,<i>&.exe","7312","N/A")", {"mimikatz,<i>&.exe", "7312", "N/A"}},
      {R"("a", b ,c)", {"a", "b", "c"}},
      {"x,", {"x", ""}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_fields(c.line), c.fields) << c.line;
}

}  // namespace
}  // namespace hx::core
