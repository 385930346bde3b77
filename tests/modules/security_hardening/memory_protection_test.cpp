// Reported memory violations, their events, and the dashboard's event counts.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "modules/security_hardening/hardening_fixture.h"
#include "modules/security_hardening/memory_protection.h"

namespace hx::test {
namespace {

using ipc::Json;

// Reports violations through the command and follows each one to the places where it shows: the
// violation list, the event ring, the dashboard and the metrics. The list is bounded while the
// counters go on, so tests that pass the capacity compare the two. The fixture's clock moves only
// when a test advances it, which is how today's count is told from the running one. The helper
// fixes everything but address and type, so a test can recognise its reports by address.
class MemoryProtection : public Hardening {
 protected:
  void report(std::uint64_t address, const std::string& type = "HeapCorruption") {
    success("report_memory_violation", {{"violationType", type},
                                        {"processId", 4242},
                                        {"threadId", 7},
                                        {"address", address},
                                        {"description", "heap header overwritten"}});
  }
};

TEST_F(MemoryProtection, AReportIsKeptCountedAndRecordedAsAHighEvent) {
  report(4096);
  auto status = success("get_memory_protection_status");
  ASSERT_EQ(status["violations"].size(), 1u);
  auto kept = status["violations"][0];
  // The id is taken out of a copy, so that the remaining fields can be compared as exact text.
  kept.erase("id");
  EXPECT_EQ(ipc::to_compact(kept),
            R"({"timestamp":"2026-03-01T09:00:00Z","region_id":"unknown",)"
            R"("violation_type":"HeapCorruption","process_id":4242,"thread_id":7,)"
            R"("address":4096,"description":"heap header overwritten"})");
  EXPECT_TRUE(status["monitored_regions"].empty());
  auto recorded = events();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]["event_type"], "MemoryViolation");
  EXPECT_EQ(recorded[0]["severity"], "High");
  EXPECT_EQ(recorded[0]["description"], "Memory violation detected: heap header overwritten");
  EXPECT_EQ(recorded[0]["source"], "memory_protection");
  // The event writes the address as hex text, 4096 being 0x1000, while the violation list above
  // keeps it as a number. The thread id is not among the details.
  EXPECT_EQ(ipc::to_compact(recorded[0]["details"]),
            R"({"violation_type":"HeapCorruption","process_id":4242,"address":"0x1000"})");
  auto dashboard = success("get_security_hardening_dashboard");
  EXPECT_EQ(dashboard["memory_protection"]["violations_today"], 1);
  // A High event counts as recent high severity but not as critical.
  EXPECT_EQ(dashboard["security_events"]["recent_high_severity"], 1);
  EXPECT_EQ(dashboard["security_events"]["critical_events"], 0);
  EXPECT_EQ(success("get_hardening_metrics")["memory_violations_today"], 1);
}

TEST_F(MemoryProtection, TheNewestViolationsAreKeptAndTodayIsTheLocalDay) {
  // Three more than the list holds, with addresses from 0 upwards. The first three are dropped, so
  // the list starts at address 3 and, unlike the event answer, runs from oldest to newest.
  const auto reported = security_hardening::kListCapacity + 3;
  for (std::size_t i = 0; i < reported; ++i) report(i);
  auto violations = success("get_memory_protection_status")["violations"];
  ASSERT_EQ(violations.size(), security_hardening::kListCapacity);
  EXPECT_EQ(violations.front()["address"], 3);
  EXPECT_EQ(violations.back()["address"], reported - 1);
  // The figure exceeds the list's capacity, so it cannot be taken from the list's length.
  EXPECT_EQ(success("get_hardening_metrics")["memory_violations_today"], reported);
  EXPECT_EQ(success("get_security_hardening_dashboard")["memory_protection"]["violations_today"],
            reported);
  clock_->advance(std::chrono::hours(24));
  EXPECT_EQ(success("get_security_hardening_dashboard")["memory_protection"]["violations_today"],
            0);
  EXPECT_EQ(success("get_hardening_metrics")["memory_violations_today"], reported)
      << "the metric counts since the store was created";
}

TEST(MemoryAddresses, AreWrittenInLowerCaseHexWithoutLeadingZeros) {
  struct Case {
    std::uint64_t address;
    const char* text;
  };
  // Zero must still write one digit, 0xABCDEF shows the lower case, and the maximum fills all 16
  // digits.
  for (const auto& [address, text] :
       std::vector<Case>{{0, "0x0"},
                         {4096, "0x1000"},
                         {0xABCDEF, "0xabcdef"},
                         {std::numeric_limits<std::uint64_t>::max(), "0xffffffffffffffff"}}) {
    EXPECT_EQ(security_hardening::address_text(address), text);
  }
}

TEST_F(MemoryProtection, TheLargestAddressPassesTheDispatcher) {
  // The largest 64-bit value fits neither a signed 64-bit integer nor, exactly, a double, so a
  // detour through either on the way in or out would show here.
  report(std::numeric_limits<std::uint64_t>::max(), "BufferOverflow");
  EXPECT_EQ(events()[0]["details"]["address"], "0xffffffffffffffff");
  EXPECT_EQ(success("get_memory_protection_status")["violations"][0]["address"],
            std::numeric_limits<std::uint64_t>::max());
}

TEST_F(MemoryProtection, OnlyTheNewestTenEventsCountAsRecent) {
  for (int i = 0; i < 2; ++i) {
    security_hardening::record_security_event(security_hardening::HardeningEventType::LogTampering,
                                              security_hardening::HardeningSeverity::Critical,
                                              "old", "test", Json::object());
  }
  // Each report records one High event, so these ten push the two Critical ones out of the recent
  // window. They still count in the total of 12 and among the critical events.
  for (int i = 0; i < 10; ++i) report(static_cast<std::uint64_t>(i));
  auto counts = success("get_security_hardening_dashboard")["security_events"];
  EXPECT_EQ(ipc::to_compact(counts),
            R"({"total_events":12,"critical_events":2,"recent_high_severity":10})");
  for (int i = 0; i < 3; ++i) {
    security_hardening::record_security_event(
        security_hardening::HardeningEventType::SuspiciousActivity,
        security_hardening::HardeningSeverity::Low, "new", "test", Json::object());
  }
  counts = success("get_security_hardening_dashboard")["security_events"];
  // The last ten events are now three Low and seven High.
  EXPECT_EQ(counts["recent_high_severity"], 7);
}

}  // namespace
}  // namespace hx::test
