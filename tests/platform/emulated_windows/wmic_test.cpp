// The emulated wmic over a /proc tree of the test's own: the two process queries the product
// runs, values unquoted as wmic writes them, and "No Instance(s) Available." for a missing one.

#include "platform/emulated_windows/wmic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/emulated_windows/tool_cases.h"
#include "support/source_paths.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace ew = platform::emulated_windows;

// A process folder: its stat line, and a link to its program unless it is "".
struct ProcEntry {
  std::string pid;
  std::string stat;
  std::string program;
};

std::string stat_fixture(const std::string& name) {
  return read_file(test::fixtures_dir() / "proc" / name);
}

// pid 1 "systemd" with its program, pid 2 a kernel thread, pid 777 whose name holds a quote, a
// comma and a line break and whose program cannot be read, and pid 4242 "a) (b c" whose program
// lies in a folder whose name holds a comma.
void make_wmic_proc_tree(const std::filesystem::path& root) {
  std::string forged = stat_fixture("pid-stat-systemd");
  forged.replace(0, forged.find(" S 0 ") + 5, "777 (ev\"il,\n\"x) S 4242 ");
  const ProcEntry entries[] = {
      {"1", stat_fixture("pid-stat-systemd"), "/usr/lib/systemd/systemd"},
      {"2", stat_fixture("pid-stat-kthreadd"), ""},
      {"777", forged, ""},
      {"4242", stat_fixture("pid-stat-odd-name"), "/opt/x,y/a) (b c"},
  };
  for (const ProcEntry& entry : entries) {
    write_file(root / entry.pid / "stat", entry.stat);
    if (!entry.program.empty())
      std::filesystem::create_symlink(entry.program, root / entry.pid / "exe");
  }
}

void named_computer(ew::StateDocument& d) {
  d["computer"]["name"] = "desktop-7q2m4kd";
}

const std::vector<std::string> kAllProcesses = {"process", "get", "ProcessId,Name,ExecutablePath",
                                                "/format:csv"};

std::vector<std::string> one_process(const std::string& pid) {
  return {"process",    "where", "ProcessId=" + pid, "get", "Name,ExecutablePath,ParentProcessId",
          "/format:csv"};
}

TEST(EmulatedWmic, ListsTheProcessesAsWmicDoes) {
  TempFolder proc;
  make_wmic_proc_tree(proc.path());
  auto wmic = ew::make_wmic_tool_reading(proc.path());
  expect_tool_cases(*wmic, {
                               {kAllProcesses, "all-processes.txt", 0, named_computer},
                               {one_process("777"), "process-777.txt", 0, named_computer},
                               {one_process("4242"), "process-4242.txt", 0, named_computer},
                               {one_process("1"), "process-1.txt", 0, named_computer},
                               {one_process("2"), "blank-line.txt", 0, named_computer},
                               {one_process("99"), "blank-line.txt", 0, named_computer},
                               {one_process("x"), "", 1},
                               {one_process("-1"), "", 1},
                               {one_process("4294967296"), "", 1},
                               {{"process", "get", "Name"}, "", 1},
                               {{"process", "list"}, "", 1},
                               {{}, "", 1},
                           });
}

TEST(EmulatedWmic, SaysWhenNoInstanceMatches) {
  TempFolder folder;
  ew::EmulatedState state(ew::state_file_in(folder.path()));
  auto wmic = ew::make_wmic_tool();
  const auto none = wmic->run({"wmic", one_process("4294967295")}, state);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->stdout_text, "\r\n");
  EXPECT_EQ(none->stderr_text, "No Instance(s) Available.\r\n");
  const auto own = wmic->run({"wmic", one_process(std::to_string(::getpid()))}, state);
  ASSERT_TRUE(own);
  EXPECT_NE(own->stdout_text.find("," + std::to_string(::getppid()) + "\r\n"), std::string::npos)
      << own->stdout_text;
}

}  // namespace
}  // namespace hx::test
