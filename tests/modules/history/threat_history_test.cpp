// The threat history through the real dispatcher: its one import, the query filters and their
// refusals, and new events put at the front.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "history_fixture.h"
#include "modules/history/threat_history.h"

namespace hx::test {
namespace {

using ipc::Json;

// The order of the reply is kept, so one comparison with a list checks both which events came back
// and how they were sorted.
std::vector<std::string> descriptions(const Json& events) {
  std::vector<std::string> out;
  for (const Json& event : events) out.push_back(event["description"].get<std::string>());
  return out;
}

// Newest first, as the history lists them. The tests below rely on the positions: 0 is resolved, 1
// is the unresolved one with medium severity, and 2 is resolved with high severity.
const std::vector<std::string> kSamples = {
    "Outbound connection blocked by firewall policy",
    "Unusual process creation detected: powershell.exe with encoded command",
    "Multiple failed login attempts detected"};

// A tool that doesn't start, runs too long or exits with an error leads to the same samples as one
// that succeeds but lists nothing.
TEST_F(HistoryCommands, AToolThatCannotRunOrFailsGivesTheSamples) {
  struct Case {
    const char* name;
    std::function<void(FakeToolRunner&)> script;
  };
  const Case cases[] = {
      {"refused",
       [](FakeToolRunner& r) { r.on("wevtutil", history::security_log_query_args(), "", 5); }},
      {"missing",
       [](FakeToolRunner& r) {
         r.fail("wevtutil", history::security_log_query_args(), platform::ToolFailure::CannotStart);
       }},
      {"hung",
       [](FakeToolRunner& r) {
         r.fail("wevtutil", history::security_log_query_args(), platform::ToolFailure::TimedOut);
       }},
      {"failing with events",
       [](FakeToolRunner& r) {
         // This output would parse to nine events, but the exit code of 1 is enough for all of it
         // to be set aside.
         r.on("wevtutil", history::security_log_query_args(),
              history_fixture("wevtutil-security.txt"), 1);
       }},
      {"no matching event",
       [](FakeToolRunner& r) { r.on("wevtutil", history::security_log_query_args(), "\r\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The history imports once and then answers from what it holds, so without this reset the
    // second case would get the first one's events and its own script would never be used.
    history::reset_threat_history();
    c.script(*runner_);
    const Json events = success("get_threat_history");
    EXPECT_EQ(descriptions(events), kSamples);
    EXPECT_EQ(events[0]["source"], "Windows Firewall");
    // The clock stands at noon, and the first sample lies 1800 seconds before it.
    EXPECT_EQ(events[0]["timestamp"], "2024-05-01T11:30:00Z");
    EXPECT_EQ(events[0]["resolved_at"], "2024-05-01T11:31:00Z");
    // An unset value is written as null rather than left out, so each record has the same keys.
    EXPECT_EQ(events[1]["resolved_at"], nullptr);
    EXPECT_EQ(events[1]["action_taken"], nullptr);
    for (const Json& event : events) EXPECT_EQ(event["sample"], true);
    for (const Json& event : events) EXPECT_EQ(event["emulated"], false);
  }
}

TEST_F(HistoryCommands, ImportsOnceAndAnswersEventsInTheirRecordForm) {
  wevtutil_answers(history_fixture("wevtutil-security.txt"));
  // A null query means the same as no query: the call without arguments further down must give an
  // equal reply.
  const Json first = success("get_threat_history", {{"query", nullptr}});
  ASSERT_EQ(first.size(), 9u);
  const Json& event = first[0];
  // The keys are collected in the order they are written and compared as a list, so moving a field
  // in the record fails this test as surely as renaming it.
  std::vector<std::string> keys;
  for (const auto& [key, value] : event.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "threat_type", "severity", "source",
                                            "description", "timestamp", "resolved", "resolved_at",
                                            "action_taken", "sample", "emulated"}));
  EXPECT_EQ(event["sample"], false);
  // A runner that emulates nothing read this computer's own log.
  for (const Json& each : first) EXPECT_EQ(each["emulated"], false) << each["description"];
  EXPECT_EQ(success("get_threat_stats")["emulated"], false);
  EXPECT_EQ(event["threat_type"], "unauthorized_access");
  EXPECT_EQ(event["severity"], "high");
  EXPECT_EQ(event["timestamp"], "2024-05-01T10:00:00.123456Z");
  success("get_threat_stats");
  // Equality covers the ids too, which a second import would have made anew.
  EXPECT_EQ(success("get_threat_history"), first);
  // Four commands have run by now, two for the history and two for the statistics, and they share
  // a single run of the tool.
  EXPECT_EQ(runner_->count("wevtutil", history::security_log_query_args()), 1u);
}

// The calls are sent without waiting for replies and alternate between the two commands, so either
// one may be the first to need the import.
TEST_F(HistoryCommands, ConcurrentFirstCallersShareOneImport) {
  wevtutil_answers(history_fixture("wevtutil-security.txt"));
  constexpr int kCallers = 8;
  for (int i = 0; i < kCallers; ++i)
    harness_.send(i % 2 ? "get_threat_stats" : "get_threat_history");
  // The count of tool runs means something only after all eight replies are in, hence the wait
  // before it.
  ASSERT_TRUE(harness_.wait_for_replies(kCallers));
  for (const auto& reply : harness_.replies()) EXPECT_EQ(reply.outcome, ipc::Outcome::Success);
  EXPECT_EQ(runner_->count("wevtutil", history::security_log_query_args()), 1u);
}

// Severity is matched without regard to case, and null or unknown keys filter nothing, which is
// why threat_type keeps all three samples. The largest values for limit and days must keep
// everything too: reckoning 4294967295 days back from now may not overflow into a cutoff that
// drops events.
TEST_F(HistoryCommands, QueriesFilterInTheirOrder) {
  wevtutil_answers("");
  struct Case {
    Json query;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases{
      {Json::object(), kSamples},
      {{{"severity", "HIGH"}}, {kSamples[2]}},
      {{{"severity", "Medium"}, {"days", 1}}, {kSamples[1]}},
      {{{"limit", 0}}, {}},
      {{{"limit", 2}}, {kSamples[0], kSamples[1]}},
      {{{"limit", 18446744073709551615ull}}, kSamples},
      {{{"days", 0}}, {}},
      {{{"days", 4294967295u}}, kSamples},
      {{{"resolved", false}}, {kSamples[1]}},
      {{{"resolved", true}, {"limit", 1}}, {kSamples[0]}},
      {{{"threat_type", "malware"}}, kSamples},
      {{{"days", nullptr}, {"severity", nullptr}, {"unknown", 1}}, kSamples},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.dump());
    EXPECT_EQ(descriptions(success("get_threat_history", {{"query", c.query}})), c.kept);
  }
}

// With days at 0 the cutoff is now itself. The clock doesn't move between the two calls, so the
// added event lies exactly on the cutoff and is kept, while the samples, the newest from 11:30,
// fall before it.
TEST_F(HistoryCommands, DaysZeroKeepsEventsOfTheMomentOfTheRequest) {
  wevtutil_answers("");
  success(
      "add_threat_event",
      {{"threatType", "malware"}, {"severity", "low"}, {"source", "test"}, {"description", "now"}});
  EXPECT_EQ(descriptions(success("get_threat_history", {{"query", {{"days", 0}}}})),
            std::vector<std::string>{"now"});
}

// An empty severity is refused like an unknown word; only null or a missing key means no filter.
// Adding an event is more lenient and stores medium for a severity it doesn't know.
TEST_F(HistoryCommands, RefusesUnknownSeveritiesAndMalformedQueries) {
  wevtutil_answers("");
  EXPECT_EQ(failure("get_threat_history", {{"query", {{"severity", "severe"}}}}),
            "Invalid severity");
  EXPECT_EQ(failure("get_threat_history", {{"query", {{"severity", ""}}}}), "Invalid severity");
  EXPECT_EQ(failure("get_threat_history", {{"query", {{"days", -1}}}}),
            "invalid args `query` for command `get_threat_history`: invalid value: integer "
            "`-1`, expected u32");
  EXPECT_EQ(failure("get_threat_history", {{"query", "recent"}}),
            "invalid args `query` for command `get_threat_history`: invalid type: string "
            "\"recent\", expected struct HistoryQuery");
  EXPECT_EQ(failure("get_threat_history", {{"query", {{"resolved", "yes"}}}}),
            "invalid args `query` for command `get_threat_history`: invalid type: string "
            "\"yes\", expected a boolean");
  // The refused queries leave the history as it was and the command still answers.
  EXPECT_EQ(descriptions(success("get_threat_history")), kSamples);
}

// Types are matched without regard to case but by their underscore form, so "Network_Intrusion" is
// known while "BlockedConnection" becomes "other". An unknown or empty severity becomes "medium".
TEST_F(HistoryCommands, NewEventsGoFirstWithTheirWordsMapped) {
  wevtutil_answers("");
  struct Case {
    const char* type;
    const char* severity;
    const char* stored_type;
    const char* stored_severity;
  };
  const Case cases[] = {
      {"RANSOMware", "Critical", "ransomware", "critical"},
      {"worm", "Medium", "other", "medium"},
      {"blocked_connection", "urgent", "blocked_connection", "medium"},
      {"Network_Intrusion", "", "network_intrusion", "medium"},
      {"BlockedConnection", "LOW", "other", "low"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Each event gets a later time than the one before, so the front of the history is also its
    // newest event.
    clock_->advance(std::chrono::seconds(1));
    const Json added = success("add_threat_event", {{"threatType", c.type},
                                                    {"severity", c.severity},
                                                    {"source", " untrimmed "},
                                                    {"description", ""}});
    EXPECT_EQ(added["threat_type"], c.stored_type);
    EXPECT_EQ(added["severity"], c.stored_severity);
    EXPECT_EQ(added["source"], " untrimmed ");
    EXPECT_EQ(added["resolved"], false);
    EXPECT_EQ(added["resolved_at"], nullptr);
    const Json history = success("get_threat_history");
    EXPECT_EQ(history[0], added);
  }
  // Three samples and five added events make eight: adding doesn't push the samples out.
  EXPECT_EQ(success("get_threat_history").size(), kSamples.size() + std::size(cases));
  // Source and description are required. An empty description was accepted above, but a missing
  // one is refused.
  EXPECT_NE(failure("add_threat_event", {{"threatType", "malware"}, {"severity", "low"}}), "");
}

// What a new event keeps is bounded: its texts by their readers, the history by its newest
// 10,000 events.
TEST_F(HistoryCommands, NewEventsAreBoundedInTheirTextsAndInNumber) {
  wevtutil_answers("");
  // The first text is one byte over the limit of 4096, and the second is exactly at the limit of
  // 65536, which is still accepted.
  const std::string over(4097, 's'), long_at(65'536, 'd');
  auto event = [](Json source, Json description) {
    return Json{{"threatType", "malware"},
                {"severity", "low"},
                {"source", std::move(source)},
                {"description", std::move(description)}};
  };
  EXPECT_EQ(failure("add_threat_event", event(over, "d")),
            "invalid args `source` for command `add_threat_event`: longer than 4096 bytes");
  EXPECT_EQ(failure("add_threat_event", event("s", long_at + "d")),
            "invalid args `description` for command `add_threat_event`: longer than 65536 bytes");
  EXPECT_EQ(success("add_threat_event", event("s", long_at))["description"], long_at);

  // These calls go straight to the history rather than through the dispatcher. Before them it
  // holds four events, the three samples and the one accepted above, so 10,009 are offered in all.
  // The oldest nine go: those four and events 0 to 4, which leaves event 5 at the back.
  for (int i = 0; i < 10'005; ++i)
    history::add_threat_event("malware", "low", "s", "event " + std::to_string(i));
  const Json history = success("get_threat_history");
  ASSERT_EQ(history.size(), 10'000u);
  EXPECT_EQ(history.front()["description"], "event 10004");
  EXPECT_EQ(history.back()["description"], "event 5");
  EXPECT_EQ(success("get_threat_history", {{"query", {{"limit", 1'000'000}}}}).size(), 10'000u);
}

}  // namespace
}  // namespace hx::test
