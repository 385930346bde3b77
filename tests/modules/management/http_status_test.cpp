/*
 * Checks with a table that status_text writes the code, a space and its reason phrase, and puts a
 * fixed unknown-status marker in place of the phrase for 418, 599 and 999.
 */
#include "modules/management/http_status.h"

#include <gtest/gtest.h>

namespace hx::test {
namespace {

TEST(HttpStatusText, StandardReasonPhrasesAndTheUnknownOnes) {
  const std::pair<int, const char*> cases[] = {
      {200, "200 OK"},
      {302, "302 Found"},
      {401, "401 Unauthorized"},
      {404, "404 Not Found"},
      {418, "418 <unknown status code>"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {599, "599 <unknown status code>"},
      {999, "999 <unknown status code>"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(management::status_text(status), text);
}

}  // namespace
}  // namespace hx::test
