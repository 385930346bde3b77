// The Security-log import read from wevtutil outputs written from Windows's own: the two XML
// readers, the events kept and how each is described, and the pieces passed over.

#include <gtest/gtest.h>

#include "history_fixture.h"
#include "modules/history/event_xml.h"
#include "platform/time_text.h"

namespace hx::test {
namespace {

using core::ThreatSeverity;
using history::ThreatType;

// A missing element, a missing attribute, an empty value and an unclosed quote all give the same
// empty string, so a caller can't tell them apart. Either quote mark may open a value, but the
// same mark must close it: the value opened by ' and followed only by " gives nothing.
TEST(EventXml, AttributeValuesOfTheFirstElementOfAName) {
  const struct {
    const char* event;
    const char* element;
    const char* attribute;
    const char* value;
  } cases[] = {
      {"<Provider Name='Microsoft-Windows-Security-Auditing' Guid='{5484}'/>", "Provider", "Name",
       "Microsoft-Windows-Security-Auditing"},
      {"<Provider Name=\"Double\"/>", "Provider", "Name", "Double"},
      {"<TimeCreated SystemTime='2024-05-01T10:00:00Z'/>", "TimeCreated", "SystemTime",
       "2024-05-01T10:00:00Z"},
      // The element ends at its "/>"; an attribute of a later element is not its own.
      {"<Provider Guid='x'/><Other Name='y'/>", "Provider", "Name", ""},
      // Without "/>" it ends at its ">", without that at the end of the text.
      {"<Provider Guid='x'><Name='z'>", "Provider", "Name", ""},
      {"<Provider Name='open", "Provider", "Name", ""},
      {"<Provider Name='unclosed\"/>", "Provider", "Name", ""},
      {"<Provider Name=''/>", "Provider", "Name", ""},
      {"no element", "Provider", "Name", ""},
      {"", "Provider", "Name", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(history::xml_attribute_value(c.event, c.element, c.attribute), c.value) << c.event;
}

TEST(EventXml, DataFieldsTrimmedWithADashAsNone) {
  const struct {
    const char* event;
    const char* field;
    const char* value;
  } cases[] = {
      {"<Data Name='TargetUserName'>admin</Data>", "TargetUserName", "admin"},
      {"<Data Name=\"TargetUserName\"> admin \t</Data>", "TargetUserName", "admin"},
      {"<Data Name='IpAddress'>-</Data>", "IpAddress", ""},
      {"<Data Name='IpAddress'>-</Data><Data Name=\"IpAddress\">10.0.0.1</Data>", "IpAddress",
       "10.0.0.1"},
      {"<Data Name='WorkstationName'></Data>", "WorkstationName", ""},
      {"<Data Name='WorkstationName'/>", "WorkstationName", ""},
      {"<Data Name='TargetUserName'>no end", "TargetUserName", ""},
      {"<Data Name='TargetUserNameX'>x</Data>", "TargetUserName", ""},
      {"", "TargetUserName", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(history::xml_data_field(c.event, c.field), c.value) << c.event;
}

// The time is held as text, so each row also fixes how the fraction of a second is written: six
// digits for .123456, three for .500 and none for a whole second.
struct Expected {
  ThreatType type;
  ThreatSeverity severity;
  const char* source;
  const char* description;
  const char* time;
};

// The rows run from 10:00:00 back to 09:51:00, so comparing by index checks the order along with
// the content. They also fix the words used for absent fields, such as 'unknown' for a target,
// "(unknown path)" and "?" for an address. Both firewall events have the type BlockedConnection;
// their severity, Low for allowed and Medium for blocked, and their text tell them apart.
TEST(SecurityLogImport, KeepsTheEventsThatMatterNewestFirst) {
  const auto now = history_noon();
  const auto events = history::parse_security_events(history_fixture("wevtutil-security.txt"), now);
  const Expected expected[] = {
      {ThreatType::UnauthorizedAccess, ThreatSeverity::High, "Security-Auditing",
       "Failed login attempt for user 'admin' from 203.0.113.9 (KALI)",
       "2024-05-01T10:00:00.123456Z"},
      {ThreatType::UnauthorizedAccess, ThreatSeverity::High, "Security-Auditing",
       "Failed login attempt for user 'guest'", "2024-05-01T09:59:00.500Z"},
      {ThreatType::SuspiciousActivity, ThreatSeverity::Medium, "Security-Auditing",
       "Explicit credential use: user 'bob' targeting 'unknown'", "2024-05-01T09:58:00Z"},
      {ThreatType::SuspiciousActivity, ThreatSeverity::Medium, "Security-Auditing",
       "Suspicious process created: "
       "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\PowerShell.EXE by "
       "C:\\Windows\\explorer.exe",
       "2024-05-01T09:57:00Z"},
      {ThreatType::SuspiciousActivity, ThreatSeverity::Medium, "Security-Auditing",
       "Suspicious process created: C:\\Program Files\\dotnet\\dotnet.exe", "2024-05-01T09:55:00Z"},
      {ThreatType::Malware, ThreatSeverity::Critical, "Security-Auditing",
       "New service installed: updsvc (unknown path)", "2024-05-01T09:54:00Z"},
      {ThreatType::BlockedConnection, ThreatSeverity::Low, "Security-Auditing",
       "Firewall allowed connection: \\device\\harddiskvolume3\\program files\\mozilla "
       "firefox\\firefox.exe -> 93.184.216.34:443",
       "2024-05-01T09:53:00Z"},
      {ThreatType::BlockedConnection, ThreatSeverity::Medium, "Security-Auditing",
       "Firewall blocked connection: unknown -> ?:445", "2024-05-01T09:52:00Z"},
      {ThreatType::SuspiciousActivity, ThreatSeverity::Critical, "Eventlog",
       "Security audit log was cleared", "2024-05-01T09:51:00Z"},
  };
  // This has to stop the test on a mismatch, because the loop runs to events.size() and would read
  // past the end of expected if there were more events than rows.
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(expected[i].description);
    EXPECT_EQ(events[i].threat_type, expected[i].type);
    EXPECT_EQ(events[i].severity, expected[i].severity);
    EXPECT_EQ(events[i].source, expected[i].source);
    EXPECT_EQ(events[i].description, expected[i].description);
    EXPECT_EQ(platform::to_rfc3339_z(events[i].timestamp), expected[i].time);
    EXPECT_FALSE(events[i].resolved);
    EXPECT_FALSE(events[i].resolved_at);
    EXPECT_FALSE(events[i].action_taken);
    // Imported events must keep this flag false, since compute_threat_stats leaves out the events
    // that have it set.
    EXPECT_FALSE(events[i].sample);
    EXPECT_EQ(events[i].id.size(), 36u);
  }
  // Ids differ from run to run, so the test checks their length and that two of them are unequal,
  // not their value.
  EXPECT_NE(events[0].id, events[1].id);
}

TEST(SecurityLogImport, PassesOverBadIdsAndTimesFallBackToNow) {
  const auto now = history_noon();
  const auto events =
      history::parse_security_events(history_fixture("wevtutil-malformed.txt"), now);
  // The indexes 0 to 2 are used below without further checks, so a wrong count must end the test
  // here.
  ASSERT_EQ(events.size(), 3u);
  // Both cleared-log events lack a readable time and keep the tool's order at the same moment.
  for (int i : {0, 1}) {
    EXPECT_EQ(events[i].description, "Security audit log was cleared");
    // The moment passed in stands in for a time that can't be read. At noon these two events are
    // newer than the one of 10:00, which puts them at the front.
    EXPECT_EQ(events[i].timestamp, now);
    EXPECT_EQ(events[i].source, "Windows Security");
  }
  EXPECT_EQ(events[2].description, "Failed login attempt for user 'spaced'");
  EXPECT_EQ(platform::to_rfc3339_z(events[2].timestamp), "2024-05-01T10:00:00Z");
}

TEST(SecurityLogImport, EmptyOrForeignOutputHoldsNoEvent) {
  // "<Events/>" must not be taken for an event although it starts with the same letters, and an
  // event without an id is passed over. The last output has no closing tag, yet its id is enough
  // to keep it.
  for (const char* output : {"", "<Events/>", "<Event ", "<Event <EventID>4625</EventID>x"}) {
    const auto events = history::parse_security_events(output, history_noon());
    // The expectation is chosen from the text itself: the last output alone holds "</EventID>". It
    // names no user, so the description falls back to 'unknown'.
    if (std::string_view(output).find("</EventID>") != std::string_view::npos) {
      ASSERT_EQ(events.size(), 1u) << output;
      EXPECT_EQ(events[0].description, "Failed login attempt for user 'unknown'");
    } else {
      EXPECT_TRUE(events.empty()) << output;
    }
  }
}

TEST(SecurityLogImport, SamplesAreStampedBeforeNow) {
  const auto now = history_noon();
  const auto samples = history::sample_threat_events(now);
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0].source, "Windows Firewall");
  // The samples are set by their distance from now: 1800 seconds before noon is 11:30, and its
  // resolution 1740 seconds before noon is 11:31, one minute later.
  EXPECT_EQ(samples[0].timestamp, now - std::chrono::seconds(1800));
  EXPECT_EQ(samples[0].resolved_at, now - std::chrono::seconds(1740));
  EXPECT_EQ(samples[0].action_taken, "Connection blocked by firewall rule");
  EXPECT_EQ(samples[1].description,
            "Unusual process creation detected: powershell.exe with encoded command");
  EXPECT_FALSE(samples[1].resolved);
  EXPECT_FALSE(samples[1].resolved_at);
  EXPECT_EQ(samples[2].severity, ThreatSeverity::High);
  EXPECT_EQ(samples[2].resolved_at, now - std::chrono::seconds(18000));
  EXPECT_EQ(samples[2].action_taken, "Account temporarily locked");
  // This flag is what lets the statistics leave the samples out while the history still lists
  // them.
  for (const auto& sample : samples) EXPECT_TRUE(sample.sample) << sample.description;
}

}  // namespace
}  // namespace hx::test
