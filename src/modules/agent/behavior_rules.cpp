/*
 * Holds the text rules behind the behavior analysis: parsing a process line, recognising ports and
 * large transfers, wording each finding, and turning the collected findings into records. A
 * StepPattern describes how one step is reported, including a function that picks the risk from
 * the number of findings. pattern_records pairs each step with its pattern and skips the empty
 * ones; if nothing was found at all, it returns a single "normal" record instead.
 */
#include "modules/agent/behavior_rules.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"

namespace hx::agent::behavior {
namespace {

// Bytes above this in one field count as a large transfer.
constexpr std::uint64_t kTransferThreshold = 10'000'000;

constexpr std::string_view kChainAnalysis =
    "Shells or living-off-the-land binaries spawned from Office apps or unusual parents are a "
    "strong indicator of exploit/macro-based attacks. Investigate the parent process and review "
    "recent document opens.";
constexpr std::string_view kPersistenceAnalysis =
    "References to Run keys, scheduled tasks, or startup folders suggest an attempt to maintain "
    "persistence across reboots. Verify whether these are legitimate administrative actions or "
    "indicators of compromise.";
constexpr std::string_view kLateralAnalysis =
    "Active connections on SMB, RDP, WMI, or WinRM ports may indicate lateral movement within the "
    "network. Cross-reference with expected admin activity and check destination hosts for "
    "compromise.";
constexpr std::string_view kExfiltrationAnalysis =
    "Connections to uncommon ports or large outbound data transfers can indicate data exfiltration "
    "or command-and-control communication. Inspect the destination IPs and correlate with threat "
    "intelligence feeds.";
constexpr std::string_view kCrossSignalAnalysis =
    "When the same process name surfaces across multiple telemetry sources (process list, network "
    "connections, file access) it strengthens the confidence that the activity is coordinated. "
    "Prioritize investigation of the overlapping processes.";
constexpr std::string_view kCredentialAnalysis =
    "References to credential-dumping tools (Mimikatz, LSASS access, SAM/NTDS access) are "
    "high-confidence indicators of active credential theft. Immediately isolate the affected "
    "endpoint and reset compromised accounts.";
constexpr std::string_view kNormalAnalysis =
    "No anomalous behavior detected. Process chains, network connections, file-access patterns, "
    "and cross-source correlations are within normal parameters.";

// How the lines of one step become its record.
struct StepPattern {
  std::string_view type;
  std::string_view description;  // a format of n (then k and the protocol labels)
  std::string_view frequency;
  // Called only with n of at least 1, because pattern_records skips empty steps. The functions
  // below rely on this and have no answer of their own for zero.
  std::string_view (*risk)(std::uint64_t n);
  std::size_t shown;
  std::string_view analysis;
};

// As the largest possible limit, it makes the std::min in pattern_records pick the number of lines
// held.
constexpr std::size_t kAllLines = std::numeric_limits<std::size_t>::max();

// Two findings give "high", and the third raises the risk to "critical".
constexpr StepPattern kChainPattern{
    "suspicious",
    "Suspicious process chain: {} indicator(s) of shell/LOLBin spawning from unexpected parents",
    "active",
    [](std::uint64_t n) -> std::string_view { return n >= 3 ? "critical" : "high"; },
    kAllLines,
    kChainAnalysis};
// A single finding is "medium"; from two on it is "high", and this step never reaches "critical".
constexpr StepPattern kPersistencePattern{
    "anomalous", "Persistence mechanism: {} indicator(s) of auto-start or scheduled persistence",
    "recent",    [](std::uint64_t n) -> std::string_view { return n == 1 ? "medium" : "high"; },
    kAllLines,   kPersistenceAnalysis};
// This is the one description that uses all three format arguments. Five connections over two
// protocols read "5 connection(s) over 2 protocol(s)" with both labels in brackets, and five is
// also where the risk becomes "critical".
constexpr StepPattern kLateralPattern{
    "anomalous", "Lateral movement: {} connection(s) over {} protocol(s) ({})",
    "active",    [](std::uint64_t n) -> std::string_view { return n >= 5 ? "critical" : "high"; },
    kShownLines, kLateralAnalysis};
constexpr StepPattern kExfiltrationPattern{
    "suspicious", "Data exfiltration: {} indicator(s) of large transfers or unusual outbound ports",
    "recent",     [](std::uint64_t n) -> std::string_view { return n >= 3 ? "critical" : "high"; },
    kShownLines,  kExfiltrationAnalysis};
constexpr StepPattern kCrossSignalPattern{
    "anomalous",
    "Cross-signal correlation: {} linked indicator(s) across process, network, and file data",
    "active",
    [](std::uint64_t n) -> std::string_view {
      // One link is "medium", two or three are "high", and four or more are "critical".
      return n == 1 ? "medium" : n <= 3 ? "high" : "critical";
    },
    kShownLines,
    kCrossSignalAnalysis};
// The count does not matter here: a single credential finding is already "critical".
constexpr StepPattern kCredentialPattern{
    "suspicious", "Credential access: {} indicator(s) of credential harvesting or dumping tools",
    "recent",     [](std::uint64_t) -> std::string_view { return "critical"; },
    kShownLines,  kCredentialAnalysis};

// A line with too few fields yields empty views for the rest instead of an access past the end.
std::string_view field(const std::vector<std::string_view>& fields, std::size_t at) {
  return at < fields.size() ? fields[at] : std::string_view{};
}

// Empty pieces are kept so that later fields hold their position: "a,,4" gives three fields, the
// middle one empty. A trailing comma likewise gives a last empty field.
std::vector<std::string_view> comma_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    // Without a further comma the length is computed from npos and is far too large, but substr
    // cuts it to the rest of the line.
    const std::string_view piece = line.substr(start, comma - start);
    // Outer spaces must go first, since quotes are trimmed only at the very ends. A piece such as
    // "cmd.exe" in quotes with a space before it would otherwise keep its opening quote.
    fields.push_back(core::trim_ascii(core::trim_unicode_space(piece), "\""));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

std::string joined(const std::vector<std::string_view>& labels) {
  return fmt::format("{}", fmt::join(labels, ", "));
}

}  // namespace

// A single comma anywhere selects the comma form; otherwise blanks separate the fields. The order
// is name, pid, ppid, so "CMD.EXE 12 4" gives the name "cmd.exe", pid 12 and ppid 4. Only the name
// is lowered, because it is compared with lower-case tables and lines.
ProcessEntry parse_process_line(std::string_view line) {
  const auto fields = line.contains(',') ? comma_fields(line) : core::blank_separated_words(line);
  return {core::unicode_lower(field(fields, 0)), field(fields, 1), field(fields, 2)};
}

bool names_port(std::string_view line, std::string_view port) {
  for (std::size_t colon = line.find(':'); colon != std::string_view::npos;
       colon = line.find(':', colon + 1)) {
    if (line.substr(colon + 1).starts_with(port)) return true;
  }
  return false;
}

std::optional<std::uint64_t> large_transfer(std::string_view field) {
  const auto bytes = core::plain_decimal(field, std::numeric_limits<std::uint64_t>::max());
  // The threshold itself is not large: 10000000 gives nothing, while 10000001 is returned. A field
  // that is not a plain decimal number gives nothing either.
  if (!bytes || *bytes <= kTransferThreshold) return std::nullopt;
  return bytes;
}

std::string chain_line(const ProcessEntry& child, std::string_view parent) {
  return fmt::format("{} (PID {}) spawned by {} (PPID {}) \u2014 possible macro/exploit execution",
                     child.name, child.pid, parent, child.ppid);
}

std::string living_off_the_land_line(const ProcessEntry& entry) {
  return fmt::format("Living-off-the-land binary detected: {} (PID {})", entry.name, entry.pid);
}

std::string labelled_line(std::string_view label, std::string_view line) {
  return fmt::format("{}: {}", label, line);
}

std::string lateral_line(const Labelled& port, std::string_view line) {
  return fmt::format("{} connection (port {}) \u2014 {}", port.label, port.text, line);
}

std::string unusual_port_line(std::string_view port, std::string_view line) {
  return fmt::format("Connection to unusual port {} \u2014 possible C2 channel: {}", port, line);
}

// Megabytes here are units of 1,000,000 bytes, so 12345678 bytes are shown as "~12.3 MB".
std::string transfer_line(std::uint64_t bytes, std::string_view line) {
  return fmt::format("Large outbound transfer (~{:.1f} MB): {}",
                     static_cast<double>(bytes) / 1'000'000.0, line);
}

std::string dns_line(std::string_view line) {
  return fmt::format("Possible DNS exfiltration: {}", line);
}

std::string network_link_line(std::string_view name, std::string_view line) {
  return fmt::format("Process '{}' appears in both process list and network connections: {}", name,
                     line);
}

std::string sensitive_path_line(std::string_view name, std::string_view line) {
  return fmt::format("Process '{}' accessing sensitive path: {}", name, line);
}

std::string credential_line(std::string_view word, std::string_view line) {
  return fmt::format("Credential-access indicator '{}': {}", word, line);
}

std::vector<ThreatPatternAnalysis> pattern_records(const Findings& f) {
  // The order of this table is the order of the records in the result.
  const std::pair<const StepLines*, const StepPattern*> steps[] = {
      {&f.chain, &kChainPattern},
      {&f.persistence, &kPersistencePattern},
      {&f.lateral, &kLateralPattern},
      {&f.exfiltration, &kExfiltrationPattern},
      {&f.cross_signal, &kCrossSignalPattern},
      {&f.credential, &kCredentialPattern}};
  std::vector<ThreatPatternAnalysis> records;
  for (const auto& [step, pattern] : steps) {
    // The full count goes into the description and the risk, so limiting the lines shown does not
    // make a step look milder.
    const std::uint64_t n = step->count();
    if (n == 0) continue;
    const auto& lines = step->lines();
    // The cast to a signed type for the iterator arithmetic comes after the minimum, so kAllLines
    // itself is never converted.
    const auto shown = static_cast<std::ptrdiff_t>(std::min(pattern->shown, lines.size()));
    // Only the lateral description names the protocols; fmt passes over unused arguments.
    records.push_back({std::string(pattern->type),
                       fmt::format(fmt::runtime(pattern->description), n, f.protocols.size(),
                                   joined(f.protocols)),
                       std::string(pattern->frequency),
                       std::string(pattern->risk(n)),
                       {lines.begin(), lines.begin() + shown},
                       std::string(pattern->analysis)});
  }
  if (!records.empty()) return records;
  // The counts here are the numbers of input lines, which lets a reader see how much was examined,
  // even when that is zero.
  return {{"normal",
           "System behavior appears normal across all telemetry inputs",
           "consistent",
           "low",
           {fmt::format("{} processes analyzed", f.processes),
            fmt::format("{} network connections analyzed", f.connections),
            fmt::format("{} file-access entries analyzed", f.file_access)},
           std::string(kNormalAnalysis)}};
}

}  // namespace hx::agent::behavior
