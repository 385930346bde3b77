/*
 * Searches process, connection and file-access lines for signs of six kinds of threat and hands
 * the findings on to be made into records. The process lines are parsed into entries once, and
 * lower-cased copies of all lines are made once; the add_ steps then read these and append to
 * their own StepLines in a shared Findings. Matching mostly uses the lowered text, while the
 * reported lines quote the original. pattern_records turns the filled Findings into the result, so
 * it has to run last.
 */
#include "modules/agent/behavior_patterns.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/text/multi_match.h"
#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "modules/agent/behavior_rules.h"

namespace hx::agent {
namespace {

using namespace behavior;
using Lines = std::vector<std::string>;

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& table) {
  return std::ranges::find(table, name) != table.end();
}

Lines lowered(const Lines& lines) {
  Lines out;
  out.reserve(lines.size());
  for (const std::string& line : lines) out.push_back(core::unicode_lower(line));
  return out;
}

// Each evidence line beside its lower-cased form, made once for every step that reads it.
struct Evidence {
  // These are references to the caller's lists, which must outlive this object and stay unchanged.
  // They are declared before the lowered copies because members are initialised in declaration
  // order and the copies read them. Index i means the same line in both forms.
  const Lines& processes;
  const Lines& connections;
  const Lines& files;
  Lines processes_lower = lowered(processes);
  Lines connections_lower = lowered(connections);
  Lines files_lower = lowered(files);
};

void add_chains(const std::vector<ProcessEntry>& entries, StepLines& step) {
  // An entry without a pid names nobody's parent, so a missing ppid never finds one.
  std::unordered_map<std::string_view, std::string_view> name_of_pid;
  // The map is filled completely before any parent is looked up, because a parent may be listed
  // after its child. If a pid occurs twice, the later entry gives the name.
  for (const ProcessEntry& entry : entries) {
    if (!entry.pid.empty()) name_of_pid[entry.pid] = entry.name;
  }
  for (const ProcessEntry& entry : entries) {
    if (!is_one_of(entry.name, kShells)) continue;
    const auto parent = name_of_pid.find(entry.ppid);
    if (parent == name_of_pid.end() || !is_one_of(parent->second, kOfficeParents)) continue;
    // The lambda captures locals by reference, so add must run it before returning and must not
    // keep it for later.
    step.add([&] { return chain_line(entry, parent->second); });
  }
  // A second pass puts these lines after all the chain lines. A process that is in both tables can
  // add a line in each pass and so counts twice.
  for (const ProcessEntry& entry : entries) {
    if (is_one_of(entry.name, kLivingOffTheLand)) {
      step.add([&] { return living_off_the_land_line(entry); });
    }
  }
}

void add_persistence(const Lines& lines, const Lines& lower, StepLines& step) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // There is no early exit, so a line that contains two indicators is added twice, once under
    // each label.
    for (const Labelled& indicator : kPersistence) {
      if (lower[i].contains(indicator.text)) {
        step.add([&] { return labelled_line(indicator.label, lines[i]); });
      }
    }
  }
}

void add_lateral(const Lines& connections, Findings& f) {
  for (const std::string& line : connections) {
    for (const Labelled& port : kLateralPorts) {
      if (!names_port(line, port.text)) continue;
      f.lateral.add([&] { return lateral_line(port, line); });
      // Each protocol is noted once, in the order first seen, because the list supplies both the
      // protocol count and the names in the lateral description.
      if (std::ranges::find(f.protocols, port.label) == f.protocols.end()) {
        f.protocols.push_back(port.label);
      }
    }
  }
}

void add_exfiltration(const Evidence& e, StepLines& step) {
  for (std::size_t i = 0; i < e.connections.size(); ++i) {
    const std::string& line = e.connections[i];
    const std::string& lower = e.connections_lower[i];
    for (std::string_view port : kUnusualPorts) {
      if (names_port(lower, port)) step.add([&] { return unusual_port_line(port, line); });
    }
    // A line can add several findings: one for each unusual port, one for each large number and
    // one for each DNS word.
    for (std::string_view field : core::blank_separated_words(line)) {
      if (const auto bytes = large_transfer(field)) {
        step.add([&] { return transfer_line(*bytes, line); });
      }
    }
    // This skips only the DNS check, which is the last in the loop. A check added below it would
    // also be limited to lines that contain "outbound".
    if (!lower.contains("outbound")) continue;
    for (std::string_view word : kDnsWords) {
      if (lower.contains(word)) step.add([&] { return dns_line(line); });
    }
  }
}

std::vector<std::string> distinct_names(const std::vector<ProcessEntry>& entries) {
  std::vector<std::string> names;
  // The set holds views of the names in entries rather than in the growing result, whose strings
  // may move when the vector reallocates.
  std::unordered_set<std::string_view> seen;
  for (const ProcessEntry& entry : entries) {
    if (!entry.name.empty() && seen.insert(entry.name).second) names.push_back(entry.name);
  }
  return names;
}

// The names found in a line, in the order of the process list while they are still shown.
const std::vector<std::uint32_t>& names_in(core::MultiMatch& match, std::string_view line,
                                           const StepLines& step,
                                           std::vector<std::uint32_t>& ordered) {
  const auto& found = match.find_all(line);
  // Once the step is full, the order of further matches no longer shows, so the copy and the sort
  // are skipped. The returned reference points into match or into ordered, so it must be used up
  // before the next call.
  if (step.full()) return found;
  ordered.assign(found.begin(), found.end());
  std::ranges::sort(ordered);
  return ordered;
}

void add_cross_signal(const Evidence& e, const std::vector<ProcessEntry>& entries,
                      StepLines& step) {
  const std::vector<std::string> names = distinct_names(entries);
  if (names.empty()) return;
  // One matcher holds all names, so each line is searched for them together instead of once per
  // name. The numbers it returns are positions in names, and sorting them restores the process
  // order. The names were lowered during parsing, which is why the lowered lines are searched.
  core::MultiMatch match(names);
  std::vector<std::uint32_t> ordered;
  for (std::size_t i = 0; i < e.connections.size(); ++i) {
    for (std::uint32_t name : names_in(match, e.connections_lower[i], step, ordered)) {
      step.add([&] { return network_link_line(names[name], e.connections[i]); });
    }
  }
  for (std::size_t i = 0; i < e.files.size(); ++i) {
    const auto paths = std::ranges::count_if(
        kSensitivePaths, [&](std::string_view path) { return e.files_lower[i].contains(path); });
    if (paths == 0) continue;
    for (std::uint32_t name : names_in(match, e.files_lower[i], step, ordered)) {
      // Each pair of name and sensitive path counts, so a line with 3 names and 2 paths adds 6
      // findings. The text does not name the path, so the lines for one name are alike.
      for (auto path = 0; path < paths; ++path) {
        step.add([&] { return sensitive_path_line(names[name], e.files[i]); });
      }
    }
  }
}

void add_credentials(const Lines& lines, const Lines& lower, StepLines& step) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Stops at the first word in table order, so a line adds at most one credential finding
    // however many words it contains.
    const auto word = std::ranges::find_if(
        kCredentialWords, [&](std::string_view w) { return lower[i].contains(w); });
    if (word != kCredentialWords.end()) step.add([&] { return credential_line(*word, lines[i]); });
  }
}

}  // namespace

std::vector<ThreatPatternAnalysis> analyze_behavior_patterns(const Lines& processes,
                                                             const Lines& connections,
                                                             const Lines& file_access) {
  const Evidence e{processes, connections, file_access};
  std::vector<ProcessEntry> entries;
  entries.reserve(processes.size());
  for (const std::string& line : processes) entries.push_back(parse_process_line(line));

  // The limits given here must not fall below the shown counts in the matching patterns, or fewer
  // lines would be kept than the record may show. Chain and persistence get no limit here, as
  // their patterns show all lines.
  Findings f{.lateral = StepLines(kShownLines),
             .exfiltration = StepLines(kShownLines),
             .cross_signal = StepLines(kShownLines),
             .credential = StepLines(kShownLines),
             .processes = processes.size(),
             .connections = connections.size(),
             .file_access = file_access.size()};
  // The order of the calls sets the order of lines within a step: for persistence and credentials,
  // process lines come before file-access lines.
  add_chains(entries, f.chain);
  add_persistence(processes, e.processes_lower, f.persistence);
  add_persistence(file_access, e.files_lower, f.persistence);
  add_lateral(connections, f);
  add_exfiltration(e, f.exfiltration);
  add_cross_signal(e, entries, f.cross_signal);
  add_credentials(processes, e.processes_lower, f.credential);
  add_credentials(file_access, e.files_lower, f.credential);
  return pattern_records(f);
}

}  // namespace hx::agent
