// The emulated netsh's reading of its argument vector: any words (separated by NUL bytes in the
// input) give an exit code of 0 or 1 and Windows's output with CRLF line ends, and, not being
// elevated, change nothing.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "platform/emulated_windows/emulated_tool.h"

namespace {

namespace ew = hx::platform::emulated_windows;

std::filesystem::path* folder = nullptr;

void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(*folder, ignored);
}

// One state folder for the run, removed at exit.
ew::EmulatedState& state() {
  if (!folder) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "hx-fuzz-netsh-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = new std::filesystem::path(pattern);
    std::atexit(remove_folder);
  }
  static auto* instance = [] {
    auto* made = new ew::EmulatedState(ew::state_file_in(*folder));
    // A small firewall keeps each run's reading of the state file short.
    auto seeded = made->update([](ew::StateDocument& d) {
      d["firewall"] = {{"profiles", {{"Domain", true}, {"Private", false}, {"Public", true}}},
                       {"current_profile", "Private"},
                       {"rules",
                        {{{"name", "Block Telnet"},
                          {"direction", "In"},
                          {"action", "Block"},
                          {"protocol", "TCP"},
                          {"local_port", "23"}},
                         {{"name", "Ping"},
                          {"protocol", "ICMPv4"},
                          {"icmp_type", "8"},
                          {"icmp_code", "Any"},
                          {"enabled", false}}}}};
    });
    if (!seeded) std::abort();
    return made;
  }();
  return *instance;
}

std::unique_ptr<ew::EmulatedTool>& netsh() {
  static auto* tool = new std::unique_ptr<ew::EmulatedTool>([] {
    for (auto& tool : ew::builtin_tools())
      if (tool->name() == "netsh") return std::move(tool);
    std::abort();
  }());
  return *tool;
}

bool crlf_only(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  std::string word;
  for (char c : hx::fuzz::as_text(data, size)) {
    if (c == '\0') {
      words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  words.push_back(std::move(word));
  if (words.size() > 24) return 0;
  bool echoes_line_breaks = false;
  for (const auto& w : words) echoes_line_breaks |= w.find('\n') != std::string::npos;
  auto before = state().read();
  auto result = netsh()->run({"netsh", words}, state());
  hx::fuzz::require(result.has_value(), "netsh always starts");
  hx::fuzz::require(result->exit_code == 0 || result->exit_code == 1, "the exit code is 0 or 1");
  hx::fuzz::require(result->stderr_text.empty(), "netsh writes to standard output only");
  // A word with a line break may come back in "The following command was not found".
  if (!echoes_line_breaks) hx::fuzz::require(crlf_only(result->stdout_text), "lines end with CRLF");
  if (before) {
    auto after = state().read();
    hx::fuzz::require(after && *after == *before, "a standard user changes nothing");
  }
  return 0;
}
