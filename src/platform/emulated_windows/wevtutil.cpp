// `wevtutil qe <log> /rd:true /f:xml /c:N "/q:<query>"`: the events of an emulated log (the
// state's "event_log" area) as wevtutil prints them, one event's XML a line. Reading the Security
// log needs the administrator's right. Of the XPath query only what the product asks is applied:
// the event ids named "EventID=N" and a "timediff(@SystemTime) <= MS" window. A test seeds the
// log with events such as
//
//   {"event_log": {"Security": [{"id": 4625, "time": "2026-03-01T10:00:00Z",
//                                "provider": "Microsoft-Windows-Security-Auditing",
//                                "data": {"TargetUserName": "admin", "IpAddress": "10.0.0.9"}}]}}
//
// oldest first; "provider" and "data" may be left out, and an event without a readable "time" is
// never in a time window.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "platform/emulated_windows/emulated_tool.h"
#include "platform/emulated_windows/event_log_area.h"
#include "platform/markup_text.h"
#include "platform/time_text.h"

namespace hx::platform::emulated_windows {
namespace {

// Answers an event query in three steps: the arguments become a Query, the state document is read
// once, and render() turns the matching entries of the named log into XML lines. Syntax is checked
// before the state is read, and the right to read the log before anything is rendered. LoggedEvent
// points into the document instead of copying it, so the document must outlive the rendering. The
// tool changes nothing in the state.
constexpr std::string_view kDefaultProvider = "Microsoft-Windows-Security-Auditing";
constexpr std::string_view kAuditingGuid = "{54849625-5478-4994-a5ba-3e3b0328c30d}";
constexpr const char* kIncorrect = "The parameter is incorrect.\r\n";
constexpr const char* kWevtutilAccessDenied = "Failed to read events. Access is denied.\r\n";

struct Query {
  std::string log;
  bool newest_first = false;
  std::optional<std::uint64_t> count;
  std::vector<std::uint64_t> ids;          // empty: every id
  std::optional<std::uint64_t> within_ms;  // none: any time
};

// Reads the run of digits that starts at "at" and ignores what follows, so "4625) or" gives 4625.
// It stops after 18 digits, which keeps the value within 64 bits. No digit at that place, or a
// place past the end, gives nothing.
[[nodiscard]] std::optional<std::uint64_t> number_at(std::string_view text, std::size_t at) {
  std::uint64_t value = 0;
  std::size_t digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 18) {
    value = value * 10 + static_cast<std::uint64_t>(text[at++] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

// Searches the text for two fixed patterns and does not parse the query; anything else in it has
// no effect. "EventID=4625 or EventID=4624" collects both ids, which selected() treats as
// alternatives. The patterns are matched exactly, including case and the single blanks around
// "<=".
void read_xpath(std::string_view xpath, Query& query) {
  constexpr std::string_view kId = "EventID=";
  for (auto at = xpath.find(kId); at != std::string_view::npos; at = xpath.find(kId, at + 1)) {
    if (auto id = number_at(xpath, at + kId.size())) query.ids.push_back(*id);
  }
  constexpr std::string_view kWindow = "timediff(@SystemTime) <= ";
  // The first window found counts. If no number follows it, the query has no time limit.
  if (auto at = xpath.find(kWindow); at != std::string_view::npos)
    query.within_ms = number_at(xpath, at + kWindow.size());
}

[[nodiscard]] std::optional<Query> read_query(const std::vector<std::string>& args) {
  if (args.size() < 2 || ascii_lower(args[0]) != "qe") return std::nullopt;
  Query query{args[1]};
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Splits at the first colon, so later colons stay in the value: "/C:5" becomes "/c:" and "5".
    // Without a colon, npos + 1 wraps to 0 and the option is empty, which matches no case and
    // makes the whole query invalid.
    const std::string option = ascii_lower(arg.substr(0, arg.find(':') + 1));
    const std::string value = arg.substr(option.size());
    if (option == "/rd:" && (ascii_lower(value) == "true" || ascii_lower(value) == "false")) {
      query.newest_first = ascii_lower(value) == "true";
    } else if (option == "/f:" && ascii_lower(value) == "xml") {
    } else if (option == "/c:" && all_ascii_digits(value)) {
      query.count = number_at(value, 0);
    } else if (option == "/q:") {
      // Ids from a repeated "/q:" add up, while the other options keep their last value.
      read_xpath(value, query);
    } else {
      return std::nullopt;
    }
  }
  return query;
}

std::string escaped(std::string_view text) {
  static constexpr CharacterEntity kEntities[] = {
      {'&', "&amp;"},  {'<', "&lt;"},   {'>', "&gt;"},  {'\'', "&apos;"},
      {'"', "&quot;"}, {'\r', "&#13;"}, {'\n', "&#10;"}};
  return with_entities(text, kEntities);
}

// Windows writes the time of an event with seven fraction digits.
std::string system_time_text(SystemTime t) {
  // Rounding down, not toward zero, keeps the remainder from being negative for times before 1970,
  // so the fraction prints without a sign.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(t);
  // Nanoseconds become units of 100 ns, the seventh decimal place: 123456789 ns gives 1234567 and
  // the text ".1234567Z". The "Z" of the whole-second text is removed first, so that the fraction
  // can go before it.
  const auto ticks = (t - seconds).count() / 100;
  std::string whole = to_rfc3339_z(seconds);
  whole.pop_back();
  char fraction[32];
  std::snprintf(fraction, sizeof fraction, ".%07lldZ", static_cast<long long>(ticks));
  return whole + fraction;
}

struct LoggedEvent {
  std::uint64_t id = 0;
  std::uint64_t record = 0;
  std::optional<SystemTime> time;
  // Borrowed from the document given to logged_events; valid while that document lives unchanged.
  const StateDocument* entry = nullptr;
};

// Builds one event on a single line. Provider, log name and data pass through escaped(), which
// also encodes line breaks, so a value cannot split the event over two lines. An event without a
// time gets an empty SystemTime.
std::string event_xml(const LoggedEvent& event, std::string_view log) {
  const StateDocument& entry = *event.entry;
  std::string provider(kDefaultProvider);
  if (auto p = entry.find("provider"); p != entry.end() && p->is_string())
    provider = p->get<std::string>();
  std::string xml =
      "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
      "<Provider Name='" +
      escaped(provider) + "' Guid='" + std::string(kAuditingGuid) + "'/><EventID>" +
      std::to_string(event.id) +
      "</EventID><Version>0</Version><Level>0</Level><Task>0</Task><Opcode>0</Opcode>"
      "<Keywords>0x8020000000000000</Keywords><TimeCreated SystemTime='" +
      (event.time ? system_time_text(*event.time) : std::string()) + "'/><EventRecordID>" +
      std::to_string(event.record) +
      "</EventRecordID><Correlation/><Execution ProcessID='4' ThreadID='0'/>"
      "<Channel>" +
      escaped(log) +
      "</Channel><Computer>localhost</Computer>"
      "<Security/></System><EventData>";
  if (auto data = entry.find("data"); data != entry.end() && data->is_object()) {
    for (const auto& [name, value] : data->items()) {
      // A value that is no string is written as its JSON text, so 3 becomes "3" and true becomes
      // "true".
      const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
      xml += "<Data Name='" + escaped(name) + "'>" + escaped(text) + "</Data>";
    }
  }
  return xml + "</EventData></Event>";
}

std::vector<LoggedEvent> logged_events(const StateDocument& document, std::string_view log) {
  std::vector<LoggedEvent> events;
  const StateDocument* entries = logged_entries(document, log);
  if (!entries) return events;
  std::uint64_t record = 0;
  for (const auto& entry : *entries) {
    // Counted before the entry is checked, so a record number is the entry's place in the log,
    // starting at 1. Skipped entries leave gaps: if the second of three is malformed, the others
    // are 1 and 3.
    ++record;
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    // The id must be a non-negative JSON integer; an entry with the id "4625" as a string is left
    // out.
    if (id == entry.end() || !id->is_number_unsigned()) continue;
    LoggedEvent event{id->get<std::uint64_t>(), record, std::nullopt, &entry};
    if (auto time = entry.find("time"); time != entry.end() && time->is_string()) {
      if (auto parsed = parse_rfc3339(time->get<std::string>())) event.time = *parsed;
    }
    events.push_back(event);
  }
  return events;
}

bool selected(const LoggedEvent& event, const Query& query, SystemTime now) {
  if (!query.ids.empty() && std::ranges::find(query.ids, event.id) == query.ids.end()) return false;
  if (!query.within_ms) return true;
  if (!event.time) return false;
  // An event dated later than now has a negative age and so falls inside the window.
  return now - *event.time <= std::chrono::milliseconds(*query.within_ms);
}

class WevtutilTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "wevtutil"; }

  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    auto query = read_query(request.args);
    if (!query) return ToolOutput{87, "", kIncorrect};
    auto document = state.read();
    if (!document) return std::unexpected(ToolError{ToolFailure::CannotStart, document.error()});
    // The log name is compared in lower case, so "SECURITY" needs the right as well. Other logs
    // are readable without it.
    if (ascii_lower(query->log) == "security" && !(*document)["elevated"].get<bool>())
      return ToolOutput{5, "", kWevtutilAccessDenied};
    return ToolOutput{0, render(*document, *query), ""};
  }

 private:
  static std::string render(const StateDocument& document, const Query& query) {
    auto events = logged_events(document, query.log);
    // Must come before the count is applied: with a count of 2 the two newest events are kept, not
    // the two oldest in reverse.
    if (query.newest_first) std::ranges::reverse(events);
    // Read once, so that all events are measured against the same moment.
    const SystemTime now = clock().now();
    std::string out;
    std::uint64_t written = 0;
    for (const auto& event : events) {
      // Counts events written, not events looked at, so filtered ones do not use up the limit. A
      // count of 0 gives empty output.
      if (query.count && written == *query.count) break;
      if (!selected(event, query, now)) continue;
      out += event_xml(event, query.log) + "\r\n";
      ++written;
    }
    return out;
  }
};

}  // namespace

std::unique_ptr<EmulatedTool> make_wevtutil_tool() {
  return std::make_unique<WevtutilTool>();
}

}  // namespace hx::platform::emulated_windows
