// The store's initial state as the commands answer it, the event ring, and the argument errors
// that leave the store alone.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modules/security_hardening/hardening_fixture.h"
#include "modules/security_hardening/security_hardening_records.h"
#include "support/enum_spellings.h"

namespace hx::test {
namespace {

using ipc::Json;

// Checks what the commands answer from a store that was just reset, how the event ring orders and
// bounds its entries, and that a refused argument leaves no trace. Events are put in directly with
// record_security_event where a test needs many of them, and are read back through
// get_security_events, so both ways must reach the same store. Refusals are checked twice: by
// their exact message, and by reading the status commands afterwards. This helper lists an
// object's keys in iteration order, so that field order can be compared.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// These strings are what callers send and receive. The lists for LogLevel and MemoryViolationType
// appear again, in the same order, in the refusal messages checked further down, so a new or
// renamed variant changes both places.
TEST_F(Hardening, EnumerationsReadAndWriteTheirExactSpellings) {
  using namespace security_hardening;
  expect_spellings<HardeningEventType>({"MemoryViolation", "LogTampering", "RateLimitExceeded",
                                        "SuspiciousActivity", "SecurityConfigChange",
                                        "HardeningViolation"});
  expect_spellings<HardeningSeverity>({"Info", "Low", "Medium", "High", "Critical"});
  expect_spellings<LogLevel>({"Debug", "Info", "Warning", "Error", "Critical"});
  expect_spellings<MemoryViolationType>({"BufferOverflow", "UseAfterFree", "DoubleFree",
                                         "InvalidAccess", "HeapCorruption", "StackCorruption"});
}

TEST_F(Hardening, AFreshStoreReadsItsInitialValuesInFieldOrder) {
  clock_->advance(std::chrono::hours(1));  // the creation time stays that of the reset
  // With the clock at 10:00, last_updated still reads 09:00, the time of the reset. The dashboard
  // writes that instant with +00:00 while the metrics below write it with Z; comparing text keeps
  // the two forms apart.
  EXPECT_EQ(ipc::to_compact(success("get_security_hardening_dashboard")),
            R"({"memory_protection":{"enabled":true,"regions_monitored":0,"violations_today":0,)"
            R"("canary_enabled":true,"aslr_enabled":true},)"
            R"("secure_logging":{"enabled":true,"encryption_enabled":true,"tamper_detection":true,)"
            R"("total_entries":0,"retention_days":90},)"
            R"("rate_limiting":{"enabled":true,"global_rpm":1000,"active_counters":0,)"
            R"("blocked_requests":0,"blocks_today":0},)"
            R"("security_events":{"total_events":0,"critical_events":0,"recent_high_severity":0},)"
            R"("performance":{"average_response_time":0.0,"memory_usage_mb":0,)"
            R"("last_updated":"2026-03-01T09:00:00+00:00"}})");
  EXPECT_EQ(ipc::to_compact(success("get_memory_protection_status")),
            R"({"enabled":true,"canary_enabled":true,"aslr_enabled":true,"dep_enabled":true,)"
            R"("heap_protection":true,"stack_protection":true,"memory_encryption":false,)"
            R"("monitored_regions":[],"violations":[]})");
  EXPECT_EQ(ipc::to_compact(success("get_hardening_metrics")),
            R"({"memory_violations_today":0,"log_integrity_checks":0,"rate_limit_blocks":0,)"
            R"("average_response_time":0.0,"memory_usage_mb":0,)"
            R"("last_updated":"2026-03-01T09:00:00Z"})");
  // The limits here are the ones the rate limiter's tests count on: 1,000 requests a minute, and a
  // cooldown of 300 seconds that turns a block at 09:00 into 09:05.
  EXPECT_EQ(ipc::to_compact(success("get_rate_limiting_status")),
            R"({"enabled":true,"global_limits":{"requests_per_minute":1000,)"
            R"("requests_per_hour":10000,"burst_limit":100,"cooldown_seconds":300},)"
            R"("endpoint_limits":{},"user_limits":{},"current_usage":{},"blocked_requests":[]})");
  EXPECT_EQ(ipc::to_compact(success("get_secure_logging_status")),
            R"({"enabled":true,"log_encryption":true,"tamper_detection":true,)"
            R"("remote_logging":false,"log_retention_days":90,"sensitive_data_masking":true,)"
            R"("audit_trail":[],"log_integrity_hash":)"
            R"("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"})");
}

TEST_F(Hardening, TheRingAnswersTheNewestFirstWithinItsLimit) {
  // Each event carries its own index as description, so its place in an answer shows when it was
  // recorded.
  for (int i = 0; i < 250; ++i) {
    security_hardening::record_security_event(
        security_hardening::HardeningEventType::SuspiciousActivity,
        security_hardening::HardeningSeverity::Low, std::to_string(i), "test", Json::object());
  }
  struct Case {
    Json args;
    std::size_t count;
  };
  // A missing limit and a null one both mean 100. A limit above what is held answers all 250
  // events, and 0 answers an empty list rather than the default.
  for (const auto& [args, count] : std::vector<Case>{{Json::object(), 100},
                                                     {{{"limit", 0}}, 0},
                                                     {{{"limit", 5000}}, 250},
                                                     {{{"limit", nullptr}}, 100},
                                                     {{{"limit", 3}}, 3}}) {
    SCOPED_TRACE(args.dump());
    auto answered = events(args);
    // This must stop the test on a mismatch, because the loop below indexes up to count.
    ASSERT_EQ(answered.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      // With 250 events the newest is "249", so a limit of 3 answers "249", "248" and "247".
      EXPECT_EQ(answered[i]["description"], std::to_string(249 - i));
    }
  }
  // A negative limit is refused, not treated as 0. Only the start of the message is fixed; the
  // wording after the colon is left open.
  EXPECT_TRUE(failure("get_security_events", {{"limit", -1}})
                  .starts_with("invalid args `limit` for command `get_security_events`: "));
}

TEST_F(Hardening, TheRingDropsItsOldestBeyondAThousand) {
  // One event more than the ring holds, described "0" to "1000".
  for (int i = 0; i < 1001; ++i) {
    security_hardening::record_security_event(
        security_hardening::HardeningEventType::SuspiciousActivity,
        security_hardening::HardeningSeverity::Info, std::to_string(i), "test", Json::object());
  }
  // Asking for 5,000 instead of taking the default of 100 shows the whole ring, so the count below
  // is that of the ring itself.
  auto held = events({{"limit", 5000}});
  ASSERT_EQ(held.size(), 1000u);
  EXPECT_EQ(held.front()["description"], "1000");
  EXPECT_EQ(held.back()["description"], "1") << "the first recorded event is gone";
  EXPECT_EQ(keys_of(held.front()),
            (std::vector<std::string>{"id", "timestamp", "event_type", "severity", "description",
                                      "source", "details"}));
  EXPECT_EQ(held.front()["id"].get<std::string>().size(), 36u);
}

TEST_F(Hardening, UnknownVariantsAreRefusedAndStoreNothing) {
  // Every other argument is valid here, so the unknown level is the one reason for the refusal.
  // The message lists the accepted spellings.
  EXPECT_EQ(failure("log_security_event", {{"level", "Fatal"},
                                           {"category", "c"},
                                           {"message", "m"},
                                           {"source", "s"},
                                           {"metadata", Json::object()}}),
            "invalid args `level` for command `log_security_event`: unknown variant `Fatal`, "
            "expected one of `Debug`, `Info`, `Warning`, `Error`, `Critical`");
  EXPECT_EQ(failure("report_memory_violation", {{"violationType", "Overflow"},
                                                {"processId", 1},
                                                {"threadId", 1},
                                                {"address", 1},
                                                {"description", "d"}}),
            "invalid args `violationType` for command `report_memory_violation`: unknown variant "
            "`Overflow`, expected one of `BufferOverflow`, `UseAfterFree`, `DoubleFree`, "
            "`InvalidAccess`, `HeapCorruption`, `StackCorruption`");
  // After both refusals the log, the violations and the events still count zero, so neither
  // command stored a part of its work before it failed.
  auto dashboard = success("get_security_hardening_dashboard");
  EXPECT_EQ(dashboard["secure_logging"]["total_entries"], 0);
  EXPECT_EQ(dashboard["memory_protection"]["violations_today"], 0);
  EXPECT_EQ(dashboard["security_events"]["total_events"], 0);
}

// What a command keeps is bounded: a name or short text to 4,096 bytes, a message, description
// or the metadata as a whole to 65,536. One byte more is refused naming the argument.
TEST_F(Hardening, OverlongTextsAreRefusedByNameAndStoreNothing) {
  auto text = [](std::size_t bytes) { return std::string(bytes, 'x'); };
  // Starts from arguments that are accepted as they stand and replaces one of them, so a refusal
  // can be traced to that argument alone.
  auto logged = [&](const std::string& key, Json value) {
    Json args{{"level", "Info"}, {"category", "c"},  {"message", "m"},          {"source", "s"},
              {"userId", "u"},   {"sessionId", "s"}, {"metadata", {{"k", "v"}}}};
    args[key] = std::move(value);
    return args;
  };
  auto rate_check = [&](const std::string& key, Json value) {
    Json args{{"key", "k"}, {"endpoint", "e"}, {"userId", "u"}};
    args[key] = std::move(value);
    return args;
  };
  // The description is left out here; its case adds it to a copy, so the shared base stays
  // unchanged between calls.
  Json violation{
      {"violationType", "DoubleFree"}, {"processId", 1}, {"threadId", 1}, {"address", 1}};
  struct Case {
    const char* command;
    const char* key;
    std::size_t limit;
    std::function<Json(std::size_t)> args;  // with a text of so many bytes at `key`
  };
  const std::vector<Case> cases{
      {"log_security_event", "category", 4096,
       [&](std::size_t n) { return logged("category", text(n)); }},
      {"log_security_event", "message", 65'536,
       [&](std::size_t n) { return logged("message", text(n)); }},
      {"log_security_event", "source", 4096,
       [&](std::size_t n) { return logged("source", text(n)); }},
      {"log_security_event", "userId", 4096,
       [&](std::size_t n) { return logged("userId", text(n)); }},
      {"log_security_event", "sessionId", 4096,
       [&](std::size_t n) { return logged("sessionId", text(n)); }},
      {"log_security_event", "metadata", 4096,
       [&](std::size_t n) {
         // The long text is a key inside the metadata. Such a key has the limit of a name, 4,096
         // bytes, but the refusal names the argument that holds it, metadata.
         return logged("metadata", {{text(n), "v"}});
       }},
      {"log_security_event", "metadata", 65'536,
       [&](std::size_t n) {
         // The size counts the bytes of keys and values without the JSON punctuation. The two
         // one-letter keys account for the 2 taken off: for n = 65,536 that is 32,768 + 32,766 +
         // 2. The values may each be longer than 4,096 bytes, as that limit applies to the keys.
         return logged("metadata", {{"a", text(n / 2)}, {"b", text(n - n / 2 - 2)}});
       }},
      {"check_rate_limit", "key", 4096, [&](std::size_t n) { return rate_check("key", text(n)); }},
      {"check_rate_limit", "endpoint", 4096,
       [&](std::size_t n) { return rate_check("endpoint", text(n)); }},
      {"check_rate_limit", "userId", 4096,
       [&](std::size_t n) { return rate_check("userId", text(n)); }},
      {"report_memory_violation", "description", 65'536,
       [&](std::size_t n) {
         auto args = violation;
         args["description"] = text(n);
         return args;
       }},
  };
  for (const auto& [command, key, limit, args] : cases) {
    SCOPED_TRACE(std::string(command) + " " + key + " " + std::to_string(limit));
    // A fresh store for each case, so that a long text found below can only come from this case.
    security_hardening::reset_hardening_store();
    EXPECT_EQ(failure(command, args(limit + 1)),
              "invalid args `" + std::string(key) + "` for command `" + command +
                  "`: longer than " + std::to_string(limit) + " bytes");
    // Four answers are joined so that one search covers the log, the violations, the rate limiter
    // and the events. No text of the valid base arguments contains a run of x.
    auto kept = ipc::to_compact(success("get_secure_logging_status")) +
                ipc::to_compact(success("get_memory_protection_status")) +
                ipc::to_compact(success("get_rate_limiting_status")) + ipc::to_compact(events());
    EXPECT_EQ(kept.find("xxxx"), std::string::npos) << "nothing stored";
    // The limit itself is still accepted; the refusal starts one byte later.
    success(command, args(limit));
    kept = ipc::to_compact(success("get_secure_logging_status")) +
           ipc::to_compact(success("get_memory_protection_status")) +
           ipc::to_compact(success("get_rate_limiting_status")) + ipc::to_compact(events());
    // A check keeps its key; the endpoint and user only choose the limits.
    bool stored = std::string(command) != "check_rate_limit" || std::string(key) == "key";
    // Half the limit is searched for because the metadata case splits its bytes over two values,
    // the first exactly 32,768 long, so no run of the full 65,536 exists to be found.
    EXPECT_EQ(kept.find(text(limit / 2)) != std::string::npos, stored)
        << "the largest size is kept";
  }
}

}  // namespace
}  // namespace hx::test
