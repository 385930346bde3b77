// `tasklist /fo csv [/v] [/nh] [/FI "PID eq n"]` and `tasklist /FI "PID eq n"` (the table): the
// processes of this machine, drawn from /proc. It owns no area of the emulated state: processes
// are real. The command line is read into options first and each output form renders the
// selected processes. The administrator's processes run in the
// "Services" session as NT AUTHORITY\SYSTEM, every other user's in "Console" session 1.

#include "platform/emulated_windows/tasklist.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <expected>
#include <optional>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/emulated_windows/machine_names.h"
#include "platform/linux/system_info_sources.h"

namespace hx::platform::emulated_windows {
namespace {

// Lists processes by parsing the arguments into Options, sampling the process directory once,
// narrowing the samples to the requested id, and rendering what is left as CSV rows or as a
// fixed-width table. Option errors are answered before any process is read. Text that came from a
// process passes through csv_safe in both forms, so a name cannot break out of its field or line.
// The tool's one piece of state is the root folder it reads, which the factories set.
constexpr std::string_view kHeading =
    "\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem Usage\"";
constexpr std::string_view kVerboseHeading =
    ",\"Status\",\"User Name\",\"CPU Time\",\"Window Title\"";

constexpr const char* kNoTasks =
    "INFO: No tasks are running which match the specified criteria.\r\n";
constexpr const char* kBadFilter = "ERROR: The search filter cannot be recognized.\r\n";
// Equals the width of the first column in the heading and in the row format of table(); the three
// must change together.
constexpr std::size_t kImageNameWidth = 25;

// The defaults alone are not an acceptable request: read_options also demands csv or a pid.
struct Options {
  bool csv = false;
  bool verbose = false;
  bool heading = true;
  std::optional<std::uint32_t> pid;  // from /FI "PID eq n"
};

ToolOutput invalid(std::string_view word) {
  return ToolOutput{1, "",
                    "ERROR: Invalid argument/option - '" + std::string(word) +
                        "'.\r\nType \"TASKLIST /?\" for usage.\r\n"};
}

// "PID eq 1234"; the filter's words are not case-sensitive.
[[nodiscard]] std::optional<std::uint32_t> read_pid_filter(const std::string& filter) {
  const auto words = blank_separated_words(filter);
  if (words.size() != 3 || ascii_lower(words[0]) != "pid" || ascii_lower(words[1]) != "eq")
    return std::nullopt;
  std::uint32_t pid = 0;
  const std::string_view number = words[2];
  // The number must fill the whole word and fit 32 bits, so "12a" and "4294967296" are refused.
  // The word is viewed, not copied, so the word list has to stay alive until the parse is done.
  auto [at, error] = std::from_chars(number.data(), number.data() + number.size(), pid);
  if (error != std::errc() || at != number.data() + number.size()) return std::nullopt;
  return pid;
}

// "/fo csv" with "/v" and "/nh", or a "/FI" filter alone (the table), in any case and order.
[[nodiscard]] std::expected<Options, ToolOutput> read_options(
    const std::vector<std::string>& args) {
  Options options;
  bool& csv = options.csv;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string word = ascii_lower(args[i]);
    // A second filter fails the last condition and falls through to the invalid-option answer, as
    // does a filter switch with no word after it.
    if ((word == "/fi" || word == "-fi") && i + 1 < args.size() && !options.pid) {
      options.pid = read_pid_filter(args[++i]);
      if (!options.pid) return std::unexpected(ToolOutput{1, "", kBadFilter});
    } else if (word == "/v") {
      options.verbose = true;
    } else if (word == "/nh") {
      // Accepted here even without csv; whether the combination makes sense is decided after the
      // loop, so that the order of the words does not matter.
      options.heading = false;
    } else if (word == "/fo" && i + 1 < args.size() && ascii_lower(args[i + 1]) == "csv") {
      csv = true;
      ++i;
    } else {
      return std::unexpected(invalid(args[i]));
    }
  }
  // Without csv, just the plain filter form is accepted: "/FI" with "/v" or "/nh" is refused, and
  // so is an empty command line. The error then names the first argument, or an empty word when
  // there is none.
  const bool table_form = !csv && options.pid && !options.verbose && options.heading;
  if (!csv && !table_form) return std::unexpected(invalid(args.empty() ? "" : args[0]));
  return options;
}

// Gives "N/A" when the user id is unknown, has no account entry, or the lookup fails, for instance
// because the entry does not fit the buffer. The name found points into that buffer, so it is
// copied into the result before the buffer goes away.
std::string user_text(const std::optional<std::uint32_t>& uid) {
  if (!uid) return "N/A";
  if (*uid == 0) return "NT AUTHORITY\\SYSTEM";
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (::getpwuid_r(*uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return "N/A";
  return machine_name_upper() + "\\" + found->pw_name;
}

// Converts clock ticks to h:mm:ss, with hours that grow past 24 and do not wrap. At 100 ticks a
// second, 366100 ticks are 3661 seconds, printed as "1:01:01". If the system does not tell the
// tick rate, 100 is assumed, which also avoids dividing by zero.
std::string cpu_time_text(std::uint64_t ticks) {
  const long per_second = ::sysconf(_SC_CLK_TCK);
  const std::uint64_t seconds =
      ticks / static_cast<std::uint64_t>(per_second > 0 ? per_second : 100);
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds / 60 % 60),
                static_cast<unsigned long long>(seconds % 60));
  return text;
}

// The separator is placed by whether the line is still empty, so a row must start from an empty
// string. An empty value still adds its two quotes, so the next field gets its comma.
void field(std::string& line, std::string_view value) {
  if (!line.empty()) line += ',';
  line += '"';
  line += csv_safe(value);
  line += '"';
}

std::string row(const ProcessSample& process, const Options& options) {
  // An unknown user id compares unequal to 0, so such a process is shown in the "Console" session.
  const bool system = process.user_id == 0u;
  std::string line;
  field(line, process.name);
  field(line, std::to_string(process.pid));
  field(line, system ? "Services" : "Console");
  field(line, system ? "0" : "1");
  field(line, kilobytes_text(process.memory_bytes));
  // These four fields follow the order of kVerboseHeading; a change in one needs the same change
  // in the other.
  if (options.verbose) {
    field(line, process.stopped ? "Not Responding" : "Running");
    field(line, user_text(process.user_id));
    field(line, cpu_time_text(process.cpu_ticks));
    field(line, "N/A");
  }
  return line + "\r\n";
}

std::string table(const std::vector<ProcessSample>& processes) {
  std::string out =
      "\r\n"
      "Image Name                     PID Session Name        Session#    Mem Usage\r\n"
      "========================= ======== ================ =========== ============\r\n";
  for (const ProcessSample& process : processes) {
    const bool system = process.user_id == 0u;
    char line[160];
    // The name is cut before it is cleaned, which is sound because csv_safe replaces byte for byte
    // and keeps the length. "%-25s" pads but does not cut, so the cut keeps long names from
    // shifting the columns. With the name bounded, even the largest id and memory figure leave the
    // line far below 160 characters.
    std::snprintf(line, sizeof line, "%-25s %8u %-16s %11s %12s\r\n",
                  csv_safe(process.name.substr(0, kImageNameWidth)).c_str(), process.pid,
                  system ? "Services" : "Console", system ? "0" : "1",
                  kilobytes_text(process.memory_bytes).c_str());
    out += line;
  }
  return out;
}

std::string csv_table(const std::vector<ProcessSample>& processes, const Options& options) {
  std::string out;
  if (options.heading)
    out += std::string(kHeading) + (options.verbose ? std::string(kVerboseHeading) : "") + "\r\n";
  for (const auto& process : processes) out += row(process, options);
  return out;
}

class TasklistTool final : public EmulatedTool {
 public:
  explicit TasklistTool(std::filesystem::path proc_root) : proc_root_(std::move(proc_root)) {}

  std::string_view name() const override { return "tasklist"; }

  ToolResult run(const ToolRequest& request, EmulatedState&) override {
    auto options = read_options(request.args);
    if (!options) return options.error();
    std::vector<ProcessSample> processes = linux_sources::read_processes(proc_root_);
    if (options->pid)
      std::erase_if(processes, [&](const ProcessSample& p) { return p.pid != *options->pid; });
    // An id that matches nothing is a success with an INFO line on standard output, in the CSV
    // form too, so a caller cannot tell it from a match by the exit code.
    if (options->pid && processes.empty()) return ToolOutput{0, kNoTasks, ""};
    if (!options->csv) return ToolOutput{0, table(processes), ""};
    return ToolOutput{0, csv_table(processes, *options), ""};
  }

 private:
  std::filesystem::path proc_root_;
};

}  // namespace

std::string csv_safe(std::string_view field) {
  std::string out(field);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"')
      c = '\'';
    else if (byte < 0x20 || byte == 0x7F)
      c = ' ';
  }
  return out;
}

// A comma goes before a digit when the count of digits from it to the end is a multiple of three.
// For 12641280 bytes the digits are "12345"; at index 2 three digits remain, giving "12,345 K".
// The division rounds down, so anything under 1024 bytes is "0 K".
std::string kilobytes_text(std::uint64_t bytes) {
  const std::string digits = std::to_string(bytes / 1024);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped + " K";
}

// Lets the caller choose the folder that stands for /proc, for example a prepared tree.
std::unique_ptr<EmulatedTool> make_tasklist_tool_reading(std::filesystem::path proc_root) {
  return std::make_unique<TasklistTool>(std::move(proc_root));
}

std::unique_ptr<EmulatedTool> make_tasklist_tool() {
  return make_tasklist_tool_reading("/proc");
}

}  // namespace hx::platform::emulated_windows
