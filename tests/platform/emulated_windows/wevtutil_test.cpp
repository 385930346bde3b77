// The emulated wevtutil over a Security log seeded by each case: the product's query (ids and a
// 24-hour window), newest first, the count limit, escaped data, and the administrator's right.

#include <gtest/gtest.h>

#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "platform/emulated_windows/tool_cases.h"
#include "platform/time_text.h"

namespace hx::platform::emulated_windows {
std::unique_ptr<EmulatedTool> make_wevtutil_tool();

namespace {

const std::string kQuery =
    "/q:*[System[(EventID=4625 or EventID=4648 or EventID=4688 or EventID=4697 or EventID=5156 "
    "or EventID=5157 or EventID=1102) and TimeCreated[timediff(@SystemTime) <= 86400000]]]";

std::vector<std::string> product_query(const char* count) {
  return {"qe", "Security", "/rd:true", "/f:xml", count, kQuery};
}

// Oldest first, as the log keeps them; the clock stands at 2026-03-02T12:00:00Z.
void seeded(StateDocument& d, bool elevated) {
  d["elevated"] = elevated;
  d["event_log"]["Security"] = StateDocument::parse(R"([
    {"id": 5157, "time": "2026-02-28T12:00:00Z", "data": {"Application": "old.exe"}},
    {"id": 4625, "time": "2026-03-02T11:00:00.1234567Z",
     "data": {"TargetUserName": "<admin> & 'co' \"x\"", "IpAddress": "203.0.113.9"}},
    {"id": 4624, "time": "2026-03-02T11:10:00Z", "data": {"TargetUserName": "alice"}},
    {"id": 1102, "provider": "Microsoft-Windows-Eventlog"},
    {"id": 4688, "time": "2026-03-02T11:50:00Z",
     "data": {"NewProcessName": "C:\\Windows\\System32\\cmd.exe", "ParentProcessName": ""}},
    "not an event", {"id": -1}
  ])");
}

TEST(EmulatedWevtutil, AnswersTheSecurityLogToTheAdministrator) {
  test::ScopedFake<test::FixedClock> clock(*parse_rfc3339("2026-03-02T12:00:00Z"));
  auto wevtutil = make_wevtutil_tool();
  const auto elevated = [](StateDocument& d) { seeded(d, true); };
  test::expect_tool_cases(
      *wevtutil,
      {
          {product_query("/c:500"), "query-newest-first.txt", 0, elevated},
          {product_query("/c:1"), "query-one.txt", 0, elevated},
          {{"qe", "security", "/rd:false", "/f:xml"}, "whole-log.txt", 0, elevated},
          {product_query("/c:500"), "", 5, [](StateDocument& d) { seeded(d, false); }},
          {product_query("/c:500"), "", 0, [](StateDocument& d) { d["elevated"] = true; }},
          {{"qe", "Security", "/f:text"}, "", 87, elevated},
          {{"qe", "Security", "/c:x"}, "", 87, elevated},
          {{"el"}, "", 87, elevated},
      });
}

}  // namespace
}  // namespace hx::platform::emulated_windows
