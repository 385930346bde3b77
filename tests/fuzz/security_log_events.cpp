// What the threat history reads from wevtutil: the two XML readers and the import of a whole
// output. The first byte picks the reader, the rest is the tool's output.

#include <algorithm>

#include "fuzz_input.h"
#include "modules/history/event_xml.h"
#include "modules/history/security_log_import.h"

namespace {

using namespace hx::history;

bool trimmed(std::string_view text) {
  // Blank means a space or codes 9 to 13, tab through carriage return. Empty text counts as
  // trimmed and is tested first, because front and back may not be called on it.
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

void check_import(std::string_view text) {
  // A fixed clock keeps the time passed to the parser the same when an input is replayed.
  const auto now = hx::platform::SystemTime(std::chrono::seconds(1'700'000'000));
  const auto events = parse_security_events(text, now);
  // Sorted by timestamp in descending order; equal times are allowed, so 30, 20, 20 passes and 20,
  // 30 fails.
  hx::fuzz::require(std::ranges::is_sorted(events, std::ranges::greater{}, &ThreatEvent::timestamp),
                    "events are newest first");
  for (const auto& event : events) {
    hx::fuzz::require(event.id.size() == 36, "every event has a new id");
    hx::fuzz::require(!event.source.empty(), "every event has a source");
    hx::fuzz::require(!event.source.starts_with("Microsoft-Windows-"), "the prefix is dropped");
    hx::fuzz::require(!event.resolved && !event.resolved_at, "imported events are open");
  }
}

void check_readers(std::string_view text) {
  const std::string field = xml_data_field(text, "TargetUserName");
  hx::fuzz::require(field != "-", "a dash is no value");
  hx::fuzz::require(trimmed(field), "data values are trimmed");
  // The value must appear in the input as one unbroken run of bytes, so a reader that decoded
  // entities could fail here. An empty result passes, since find locates an empty string at
  // position 0.
  hx::fuzz::require(text.find(field) != std::string_view::npos, "a value comes from the text");
  const std::string name = xml_attribute_value(text, "Provider", "Name");
  hx::fuzz::require(text.find(name) != std::string_view::npos, "an attribute comes from the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The selector byte must exist before it is read, and size - 1 would wrap around for an empty
  // input.
  if (size == 0) return 0;
  const auto text = hx::fuzz::as_text(data + 1, size - 1);
  if (data[0] % 2 == 0)
    check_import(text);
  else
    check_readers(text);
  return 0;
}
