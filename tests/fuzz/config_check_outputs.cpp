// What the configuration checks read from netsh, netstat, net and reg. The first byte picks the
// reader, the rest is the tool's output.

#include "fuzz_input.h"
#include "modules/scanner/config_checks.h"

namespace {

using namespace hx::scanner;

void check_number(std::string_view line) {
  // A line without a number is a valid outcome and ends the check.
  const auto number = first_number_in_line(line);
  if (!number) return;
  // Looks only for the last decimal digit: if 42 was read, the line must contain a '2' somewhere.
  hx::fuzz::require(line.find(std::to_string(*number).back()) != std::string_view::npos,
                    "the number is written in the line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // An input of one byte leaves empty text, so each reader also meets a tool that printed nothing.
  const auto text = hx::fuzz::as_text(data + 1, size - 1);
  std::vector<Vulnerability> found;
  // The remainder picks the reader: a first byte of 13 gives 1, the listening services.
  switch (data[0] % 6) {
    case 0:
      check_firewall_profile(text, found);
      hx::fuzz::require(found.size() <= 1, "one firewall finding at most");
      break;
    case 1:
      check_listening_services(text, found);
      hx::fuzz::require(found.size() <= 8, "one finding per watched service at most");
      break;
    case 2:
      check_account_policy(text, found);
      break;
    case 3:
      check_guest_account(text, found);
      hx::fuzz::require(found.size() <= 1, "one Guest finding at most");
      break;
    case 4:
      // Both readers share one vector, so the limit of two below covers their findings together.
      check_remote_desktop(text, found);
      check_realtime_protection(text, found);
      hx::fuzz::require(found.size() <= 2, "one finding per registry value at most");
      break;
    default:
      check_number(text);
      break;
  }
  // Applies to every reader given the vector; after check_number it is still empty.
  for (const auto& finding : found) {
    hx::fuzz::require(finding.status == "open" && !finding.cve_id, "findings are open, no CVE");
  }
  return 0;
}
