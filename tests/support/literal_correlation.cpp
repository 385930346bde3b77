/*
 * Computes the behaviour patterns by plain nested loops, as a reference to compare the analysis
 * with. Process lines are parsed into entries first; the steps then add their lines to one
 * Findings, which pattern_records turns into the result. The order of the loops decides the order
 * of the added lines, so swapping an inner and an outer loop changes the outcome even where the
 * same matches are found.
 */
#include "support/literal_correlation.h"

#include <algorithm>
#include <map>

#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "modules/agent/behavior_rules.h"

namespace hx::test {
namespace {

using namespace agent::behavior;
using Lines = std::vector<std::string>;

bool listed(std::string_view name, auto const& table) {
  return std::ranges::find(table, name) != table.end();
}

std::string colon(std::string_view port) {
  return std::string(":").append(port);
}

Lines both(const Lines& first, const Lines& second) {
  Lines out = first;
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

// Two passes over the entries: the first maps each pid to its name, so a child listed before its
// parent still finds it. All chain lines are added before the first living-off-the-land line.
void chains(const std::vector<ProcessEntry>& entries, StepLines& step) {
  std::map<std::string_view, std::string_view> parents;
  for (const ProcessEntry& e : entries) {
    // An entry without a pid stays out, so an empty ppid matches no parent. When two entries share
    // a pid, the later name wins.
    if (!e.pid.empty()) parents[e.pid] = e.name;
  }
  for (const ProcessEntry& e : entries) {
    if (listed(e.name, kShells) && parents.contains(e.ppid) &&
        listed(parents[e.ppid], kOfficeParents)) {
      step.add([&] { return chain_line(e, parents[e.ppid]); });
    }
  }
  for (const ProcessEntry& e : entries) {
    if (listed(e.name, kLivingOffTheLand)) step.add([&] { return living_off_the_land_line(e); });
  }
}

void network(const Lines& connections, Findings& f) {
  for (const std::string& line : connections) {
    for (const Labelled& port : kLateralPorts) {
      // A plain substring test on the line as given: for a port text of 22 it looks for ":22",
      // which ":2201" contains as well.
      if (line.contains(colon(port.text))) {
        f.lateral.add([&] { return lateral_line(port, line); });
        // The label is kept once, in order of first match, while a line is added for every match.
        if (!listed(port.label, f.protocols)) f.protocols.push_back(port.label);
      }
    }
  }
  // A second pass, with one order inside each line: unusual ports, then large transfers, then DNS
  // words.
  for (const std::string& line : connections) {
    const std::string lower = core::unicode_lower(line);
    for (std::string_view port : kUnusualPorts) {
      if (lower.contains(colon(port))) {
        f.exfiltration.add([&] { return unusual_port_line(port, line); });
      }
    }
    for (std::string_view field : core::blank_separated_words(line)) {
      if (auto bytes = large_transfer(field)) {
        f.exfiltration.add([&] { return transfer_line(*bytes, line); });
      }
    }
    for (std::string_view word : kDnsWords) {
      if (lower.contains(word) && lower.contains("outbound")) {
        f.exfiltration.add([&] { return dns_line(line); });
      }
    }
  }
}

void cross_signal(const std::vector<ProcessEntry>& entries, const Lines& connections,
                  const Lines& files, StepLines& step) {
  std::vector<std::string> names;
  for (const ProcessEntry& e : entries) {
    // An empty name must stay out: every string contains the empty string, so it would match every
    // line. Repeated names are tried once, in order of first appearance.
    if (!e.name.empty() && !listed(e.name, names)) names.push_back(e.name);
  }
  for (const std::string& line : connections) {
    const std::string lower = core::unicode_lower(line);
    for (const std::string& name : names) {
      if (lower.contains(name)) {
        step.add([&] { return network_link_line(name, line); });
      }
    }
  }
  for (const std::string& line : files) {
    const std::string lower = core::unicode_lower(line);
    for (const std::string& name : names) {
      // A line that holds one name and two of the paths calls add twice.
      for (std::string_view path : kSensitivePaths) {
        if (lower.contains(name) && lower.contains(path)) {
          step.add([&] { return sensitive_path_line(name, line); });
        }
      }
    }
  }
}

}  // namespace

std::vector<agent::ThreatPatternAnalysis> literal_behavior_patterns(const Lines& processes,
                                                                    const Lines& connections,
                                                                    const Lines& file_access) {
  std::vector<ProcessEntry> entries;
  for (const std::string& line : processes) entries.push_back(parse_process_line(line));
  Findings f{.processes = processes.size(),
             .connections = connections.size(),
             .file_access = file_access.size()};
  chains(entries, f.chain);
  // Process lines come before file lines, here and in the credential step.
  for (const std::string& line : both(processes, file_access)) {
    for (const Labelled& indicator : kPersistence) {
      if (core::unicode_lower(line).contains(indicator.text)) {
        f.persistence.add([&] { return labelled_line(indicator.label, line); });
      }
    }
  }
  network(connections, f);
  cross_signal(entries, connections, file_access, f.cross_signal);
  for (const std::string& line : both(processes, file_access)) {
    for (std::string_view word : kCredentialWords) {
      if (core::unicode_lower(line).contains(word)) {
        f.credential.add([&] { return credential_line(word, line); });
        // The first word found claims the line, so a line with two credential words is added once,
        // under the one earlier in the table.
        break;
      }
    }
  }
  return pattern_records(f);
}

}  // namespace hx::test
