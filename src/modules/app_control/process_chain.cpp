/*
 * Follows a process up through its parents and then looks for signs of abuse in the collected
 * names. The walk and the judgement are separate: the first runs wmic for each step, the second
 * works only on the chain it is handed. The chain starts with the process asked about, so each
 * node's parent is the next element. That order is what the judgement relies on.
 */
#include "modules/app_control/process_chain.h"

#include <set>
#include <string_view>
#include <utility>

#include "modules/app_control/wmic_rows.h"
#include "platform/ascii_text.h"
#include "platform/tool_runner.h"

namespace hx::app_control {
namespace {

// Known hosts of documents, mail and scripts, and the shells they should not start.
constexpr std::pair<std::string_view, std::string_view> kSuspiciousParentChild[] = {
    {"excel.exe", "cmd.exe"},    {"excel.exe", "powershell.exe"},
    {"winword.exe", "cmd.exe"},  {"winword.exe", "powershell.exe"},
    {"outlook.exe", "cmd.exe"},  {"outlook.exe", "powershell.exe"},
    {"mshta.exe", "cmd.exe"},    {"wscript.exe", "cmd.exe"},
    {"cscript.exe", "cmd.exe"},  {"rundll32.exe", "cmd.exe"},
    {"regsvr32.exe", "cmd.exe"},
};

// A chain this long with no listed pair may hide injected code.
constexpr std::size_t kDeepChainNodes = 6;

// The process's row, when wmic reports it.
std::optional<WmicProcessRow> query_process(std::uint32_t pid) {
  // The query asks for ParentProcessId and not ProcessId, so the id of the row it yields is the
  // parent's.
  const auto ran =
      platform::tool_runner().run({"wmic",
                                   {"process", "where", "ProcessId=" + std::to_string(pid), "get",
                                    "Name,ExecutablePath,ParentProcessId", "/format:csv"},
                                   std::nullopt,
                                   platform::kCheckToolTimeLimit});
  if (!ran) return std::nullopt;
  auto rows = read_wmic_process_rows(ran->stdout_text);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

}  // namespace

std::vector<ProcessChainNode> walk_process_chain(std::uint32_t pid) {
  std::vector<ProcessChainNode> chain;
  std::set<std::uint32_t> visited;
  // The insertion is also the loop test. Windows reuses process ids, so a parent id can lead back
  // into the chain: 40, 12, 40 stops after two nodes instead of running wmic until the cap.
  for (std::uint32_t current = pid; current != 0 && visited.insert(current).second;) {
    auto row = query_process(current);
    if (!row) break;
    // The chain's size before the insertion is the node's distance from the start: 0 for the
    // process asked about, 1 for its parent.
    chain.push_back(ProcessChainNode{current, std::move(row->name), std::move(row->path), row->id,
                                     static_cast<std::uint32_t>(chain.size())});
    if (chain.size() == kMaxChainNodes) break;
    current = row->id;
  }
  return chain;
}

ProcessChain judge_process_chain(std::uint32_t pid, std::vector<ProcessChainNode> chain) {
  ProcessChain judged{pid, std::move(chain), false, ""};
  if (judged.chain.size() < 2) return judged;
  // Only direct neighbours are compared, nearest first. For cmd.exe, winword.exe, explorer.exe the
  // first step already matches and gives "cmd.exe spawned by winword.exe"; with another process
  // between the two, no pair is found.
  for (std::size_t k = 0; k + 1 < judged.chain.size(); ++k) {
    const std::string child = platform::ascii_lower(judged.chain[k].name);
    const std::string parent = platform::ascii_lower(judged.chain[k + 1].name);
    for (const auto& [listed_parent, listed_child] : kSuspiciousParentChild) {
      if (parent != listed_parent || child != listed_child) continue;
      judged.suspicious = true;
      judged.reason = child + " spawned by " + parent + " (potential living-off-the-land attack)";
      return judged;
    }
  }
  // Reached only when no listed pair was found, so the more specific reason wins. Five nodes pass,
  // six do not.
  if (judged.chain.size() >= kDeepChainNodes) {
    judged.suspicious = true;
    judged.reason = "Deep process chain (" + std::to_string(judged.chain.size()) +
                    " levels) may indicate process injection";
  }
  return judged;
}

std::expected<ProcessChain, std::string> get_process_chain(std::uint32_t pid) {
  // The walk uses 0 as its end mark, so without this test 0 would look like a process that was not
  // found.
  if (pid == 0) return std::unexpected("Invalid PID");
  return judge_process_chain(pid, walk_process_chain(pid));
}

}  // namespace hx::app_control
