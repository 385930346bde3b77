/*
 * Samples processors, memory, processes and sockets into one record, writes that record as plain
 * lines and sets them between a fixed persona opening and fixed instructions. The caller runs
 * these in that order: gather, then text, then prompt. A figure that cannot be read stays at zero
 * where the code allows for it, so a missing netstat does not stop the briefing.
 */
#include "modules/agent/briefing_telemetry.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/text/tool_text.h"
#include "platform/system_info.h"
#include "platform/time_text.h"

namespace hx::agent {
namespace {

constexpr std::size_t kNotableNames = 15;
constexpr double kBytesPerGb = 1024.0 * 1024.0 * 1024.0;

constexpr std::string_view kOpening =
    "You are HALVO, an elite AI cybersecurity analyst embedded in a desktop security suite.\n"
    "You speak in first person like a detective giving a status briefing \u2014 confident, "
    "observant,\n"
    "occasionally dramatic but always grounded in data.\n"
    "\n"
    "Here is the live telemetry from the system you're protecting:";

// The three JSON keys asked for here are the ones read_briefing_reply looks up, so a key renamed
// in one place must be renamed in the other.
constexpr std::string_view kClosing =
    "Write a short briefing (3-5 paragraphs, under 200 words total). Things to include:\n"
    "- Open with the time and a one-line mood read (\"Quiet night\" or \"Busy afternoon\")\n"
    "- Call out anything interesting: high CPU, many connections, suspicious process names\n"
    "- Mention specific numbers \u2014 processes, connections, memory\n"
    "- Sprinkle in one cybersecurity fact or tip naturally\n"
    "- Close with your assessment: is the system looking clean, or should the operator worry?\n"
    "- Tone: film-noir detective meets SOC analyst. Dry wit welcome.\n"
    "\n"
    "Also provide:\n"
    "1. A one-line HEADLINE (max 8 words, punchy)\n"
    "2. A MOOD: one of \"calm\", \"alert\", or \"critical\"\n"
    "\n"
    "Format your response as JSON:\n"
    "{\"headline\": \"...\", \"mood\": \"...\", \"narrative\": \"...\"}\n"
    "Return ONLY valid JSON, no markdown fences.";

// Each processor's busy share between the two readings, in percent, averaged; a processor whose
// ticks did not move counts as idle.
double mean_cpu_usage(const platform::CpuSample& before, const platform::CpuSample& after) {
  if (after.per_cpu.empty()) return 0;
  double sum = 0;
  // Busy counters going from 100 to 150 while total goes from 1000 to 1200 give 25 percent;
  // averaged with one idle processor that makes 12.5.
  for (std::size_t i = 0; i < after.per_cpu.size(); ++i) {
    const platform::CpuTimes now = after.per_cpu[i];
    // A processor absent from the first sample is compared with itself, so it adds nothing but
    // still counts in the divisor.
    const platform::CpuTimes then = i < before.per_cpu.size() ? before.per_cpu[i] : now;
    // Guards the division against a zero interval and both differences against counters that ran
    // backwards.
    if (now.total > then.total && now.busy >= then.busy)
      sum += 100.0 * static_cast<double>(now.busy - then.busy) /
             static_cast<double>(now.total - then.total);
  }
  return sum / static_cast<double>(after.per_cpu.size());
}

std::string notable_names(const std::vector<platform::ProcessSample>& processes) {
  std::vector<std::string> names;
  names.reserve(processes.size());
  for (const auto& process : processes) names.push_back(process.name);
  // std::unique drops only adjacent duplicates, so the sort must come first. The cut comes last,
  // so that many processes of one name take up a single place.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (names.size() > kNotableNames) names.resize(kNotableNames);
  return fmt::format("{}", fmt::join(names, ", "));
}

// Counts output lines, not distinct ports: a port listed as listening on two addresses adds two.
// When the tool gives no result, both counters keep their initial 0.
void count_sockets(BriefingTelemetry& telemetry) {
  auto netstat = core::run_tool_text("netstat", {"-an"});
  if (!netstat) return;
  // The state words are matched in upper case anywhere in the line; LISTENING is the spelling of
  // the Windows netstat.
  for (std::string_view line : core::text_lines(netstat->out, core::kToolOutputLines)) {
    if (line.find("ESTABLISHED") != std::string_view::npos) ++telemetry.established;
    if (line.find("LISTENING") != std::string_view::npos) ++telemetry.listening;
  }
}

}  // namespace

BriefingTelemetry gather_briefing_telemetry(platform::SystemTime now) {
  BriefingTelemetry telemetry;
  telemetry.time = platform::to_local_text(now, "%I:%M %p");
  telemetry.date = platform::to_local_text(now, "%A, %B %e, %Y");
  auto& reader = platform::system_info_reader();
  // Usage is the change between two readings of running counters, so one sample alone would give
  // no percentage.
  const platform::CpuSample first_cpu = reader.cpu();
  const platform::CpuSample cpu = reader.cpu();
  const platform::MemorySample memory = reader.memory();
  const auto processes = reader.processes();
  telemetry.cpu_usage = mean_cpu_usage(first_cpu, cpu);
  // Capping available at total keeps the subtraction from wrapping: 10 available of 8 total counts
  // as 0 used, not as a huge number.
  const std::uint64_t used =
      memory.total_bytes - std::min(memory.available_bytes, memory.total_bytes);
  telemetry.memory_total_gb = static_cast<double>(memory.total_bytes) / kBytesPerGb;
  telemetry.memory_used_gb = static_cast<double>(used) / kBytesPerGb;
  telemetry.processes = processes.size();
  telemetry.notable = notable_names(processes);
  count_sockets(telemetry);
  return telemetry;
}

std::string telemetry_text(const BriefingTelemetry& t) {
  // Worked out from the unrounded sizes; 8 of 16 GB prints as "8.0 GB / 16.0 GB (50% used)".
  const double percent = t.memory_total_gb > 0 ? t.memory_used_gb / t.memory_total_gb * 100.0 : 0.0;
  return fmt::format(
      "Current time: {} on {}\n"
      "CPU usage: {:.1f}%\n"
      "Memory: {:.1f} GB / {:.1f} GB ({:.0f}% used)\n"
      "Active processes: {}\n"
      "Network: {} established connections, {} listening ports\n"
      "Notable processes running: {}\n",
      t.time, t.date, t.cpu_usage, t.memory_used_gb, t.memory_total_gb, percent, t.processes,
      t.established, t.listening, t.notable);
}

std::string briefing_prompt(std::string_view telemetry) {
  // All three parts are passed as arguments, never as the format string, so the braces of the JSON
  // sample in kClosing and any in a process name come out unchanged.
  return fmt::format("{}\n\n{}\n\n{}", kOpening, telemetry, kClosing);
}

}  // namespace hx::agent
