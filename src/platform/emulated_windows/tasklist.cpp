// `tasklist [/FI "PID eq n"]`: the processes of this machine (from /proc, through the system
// information reader) in tasklist's table. The command line is read into options first and each
// output form renders the selected processes, so another form is one more option and renderer.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "platform/emulated_windows/emulated_tool.h"
#include "platform/system_info.h"

namespace hx::platform::emulated_windows {
namespace {

constexpr const char* kNoTasks =
    "INFO: No tasks are running which match the specified criteria.\r\n";
constexpr const char* kBadFilter = "ERROR: The search filter cannot be recognized.\r\n";
constexpr std::size_t kImageNameWidth = 25;

struct TasklistOptions {
  std::optional<std::uint32_t> pid;  // from /FI "PID eq n"
};

std::string upper(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// "PID eq 1234"; the filter's words are not case-sensitive.
std::optional<std::uint32_t> read_pid_filter(const std::string& filter) {
  const auto words = words_of(filter);
  if (words.size() != 3 || upper(words[0]) != "PID" || upper(words[1]) != "EQ") return std::nullopt;
  std::uint32_t pid = 0;
  const std::string& number = words[2];
  auto [at, error] = std::from_chars(number.data(), number.data() + number.size(), pid);
  if (error != std::errc() || at != number.data() + number.size()) return std::nullopt;
  return pid;
}

std::string invalid_option(const std::string& word) {
  return fmt::format(
      "ERROR: Invalid argument/option - '{}'.\r\nType \"TASKLIST /?\" for usage.\r\n", word);
}

std::expected<TasklistOptions, std::string> read_options(const std::vector<std::string>& args) {
  TasklistOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string word = upper(args[i]);
    if ((word == "/FI" || word == "-FI") && i + 1 < args.size() && !options.pid) {
      options.pid = read_pid_filter(args[++i]);
      if (!options.pid) return std::unexpected(std::string(kBadFilter));
    } else {
      return std::unexpected(invalid_option(args[i]));
    }
  }
  return options;
}

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

std::string render_table(const std::vector<ProcessSample>& processes) {
  std::string out =
      "\r\n"
      "Image Name                     PID Session Name        Session#    Mem Usage\r\n"
      "========================= ======== ================ =========== ============\r\n";
  for (const ProcessSample& process : processes) {
    out += fmt::format("{:<25} {:>8} {:<16} {:>11} {:>12}\r\n",
                       process.name.substr(0, kImageNameWidth), process.pid, "Console", 1,
                       grouped(process.memory_bytes / 1024) + " K");
  }
  return out;
}

std::vector<ProcessSample> selected(const TasklistOptions& options) {
  std::vector<ProcessSample> processes = system_info_reader().processes();
  if (options.pid) std::erase_if(processes, [&](const auto& p) { return p.pid != *options.pid; });
  return processes;
}

class TasklistTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "tasklist"; }

  ToolResult run(const ToolRequest& request, EmulatedState&) override {
    auto options = read_options(request.args);
    if (!options) return ToolOutput{1, "", options.error()};
    const auto processes = selected(*options);
    if (processes.empty()) return ToolOutput{0, kNoTasks, ""};
    return ToolOutput{0, render_table(processes), ""};
  }
};

}  // namespace

std::unique_ptr<EmulatedTool> make_tasklist_tool() {
  return std::make_unique<TasklistTool>();
}

}  // namespace hx::platform::emulated_windows
