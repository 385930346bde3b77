// `wmic process where ProcessId=<n> get Name,ExecutablePath,ParentProcessId /format:csv` and
// `wmic process get ProcessId,Name,ExecutablePath /format:csv`: the processes of this machine,
// drawn from /proc through the sampler `tasklist` uses. It owns no area of the emulated state;
// the node is the computer's name. As wmic does, the CSV form writes values unquoted, the
// properties in alphabetical order after the node, so a comma or quote in a path or name stays
// as it is; only control characters become "?", so one process stays one line.

#include "platform/emulated_windows/wmic.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/emulated_windows/machine_names.h"
#include "platform/linux/system_info_sources.h"

namespace hx::platform::emulated_windows {
namespace {

constexpr const char* kNoInstances = "No Instance(s) Available.\r\n";
constexpr const char* kInvalidQuery = "Invalid query\r\n";

// Which of the two queries, and for the first, which process.
struct WmicQuery {
  std::optional<std::uint32_t> pid;  // none: every process
};

[[nodiscard]] std::optional<std::uint32_t> wmic_pid_filter(std::string_view clause) {
  constexpr std::string_view kKey = "processid=";
  if (clause.size() <= kKey.size() || ascii_lower(clause.substr(0, kKey.size())) != kKey)
    return std::nullopt;
  const std::string_view digits = clause.substr(kKey.size());
  std::uint32_t pid = 0;
  const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (!all_ascii_digits(digits) || error != std::errc() || at != digits.data() + digits.size())
    return std::nullopt;
  return pid;
}

[[nodiscard]] std::optional<WmicQuery> read_wmic_query(const std::vector<std::string>& args) {
  auto word = [&](std::size_t i, std::string_view expected) {
    return i < args.size() && ascii_lower(args[i]) == ascii_lower(expected);
  };
  if (args.size() == 4 && word(0, "process") && word(1, "get") &&
      word(2, "ProcessId,Name,ExecutablePath") && word(3, "/format:csv"))
    return WmicQuery{};
  if (args.size() == 6 && word(0, "process") && word(1, "where") && word(3, "get") &&
      word(4, "Name,ExecutablePath,ParentProcessId") && word(5, "/format:csv")) {
    if (auto pid = wmic_pid_filter(args[2])) return WmicQuery{pid};
  }
  return std::nullopt;
}

std::string wmic_value(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

std::string wmic_row(const std::string& node, const ProcessSample& process, std::uint32_t id) {
  return node + "," + wmic_value(process.exe_path.value_or("")) + "," + wmic_value(process.name) +
         "," + std::to_string(id) + "\r\n";
}

class WmicTool final : public EmulatedTool {
 public:
  explicit WmicTool(std::filesystem::path proc_root) : proc_root_(std::move(proc_root)) {}

  std::string_view name() const override { return "wmic"; }

  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    const auto query = read_wmic_query(request.args);
    if (!query) return ToolOutput{1, "", kInvalidQuery};
    auto document = state.read();
    if (!document) return std::unexpected(ToolError{ToolFailure::CannotStart, document.error()});
    const std::string node = computer_name_upper(*document);
    std::vector<ProcessSample> processes = linux_sources::read_processes(proc_root_);
    if (query->pid)
      std::erase_if(processes, [&](const ProcessSample& p) { return p.pid != *query->pid; });
    if (processes.empty()) return ToolOutput{0, "\r\n", kNoInstances};
    std::string out = query->pid ? "\r\nNode,ExecutablePath,Name,ParentProcessId\r\n"
                                 : "\r\nNode,ExecutablePath,Name,ProcessId\r\n";
    for (const ProcessSample& process : processes)
      out += wmic_row(node, process, query->pid ? process.parent_pid.value_or(0) : process.pid);
    return ToolOutput{0, out, ""};
  }

 private:
  std::filesystem::path proc_root_;
};

}  // namespace

std::unique_ptr<EmulatedTool> make_wmic_tool_reading(std::filesystem::path proc_root) {
  return std::make_unique<WmicTool>(std::move(proc_root));
}

std::unique_ptr<EmulatedTool> make_wmic_tool() {
  return make_wmic_tool_reading("/proc");
}

}  // namespace hx::platform::emulated_windows
