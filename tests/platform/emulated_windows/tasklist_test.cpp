// The emulated tasklist over a /proc tree of the test's own: the CSV table Windows prints, the
// administrator's processes in the Services session, stopped ones not responding, and names that
// would forge fields made harmless.

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/emulated_windows/tasklist.h"
#include "platform/emulated_windows/tool_cases.h"
#include "support/child_process.h"
#include "support/source_paths.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace ew = platform::emulated_windows;

std::string proc_fixture(const std::string& name) {
  return read_file(test::fixtures_dir() / "proc" / name);
}

// pid 1 "systemd", pid 2 a kernel thread, pid 777 a stopped process whose name holds quotes, a
// comma and a line break, and pid 4242 whose name holds parentheses.
void make_proc_tree(const std::filesystem::path& root) {
  // The contents are fixed, so the table does not depend on what runs on the machine.
  write_file(root / "1" / "stat", proc_fixture("pid-stat-systemd"));
  write_file(root / "2" / "stat", proc_fixture("pid-stat-kthreadd"));
  std::string forged = proc_fixture("pid-stat-systemd");
  // Replaces everything up to and including the state letter and the space after it. In a line
  // starting "1 (systemd) S 0" the ')' is at index 10, so 14 characters go and the fields from "0"
  // on stay. The new state "T" marks the process as stopped.
  forged.replace(0, forged.find(')') + 4, "777 (ev\"il,\n\"x) T ");
  write_file(root / "777" / "stat", forged);
  write_file(root / "4242" / "stat", proc_fixture("pid-stat-odd-name"));
  // The real /proc also has entries whose names are not pids, so the listing is tried with one.
  write_file(root / "self" / "stat", proc_fixture("pid-stat-systemd"));
}

TEST(EmulatedTasklist, ListsTheProcessesAsWindowsDoes) {
  // The files belong to whoever runs the test, which decides the owner shown. Stat counts resident
  // memory in pages and processor time in ticks, so other sizes would give other figures from the
  // same fixtures.
  if (::geteuid() != 0 || ::sysconf(_SC_PAGESIZE) != 4096 || ::sysconf(_SC_CLK_TCK) != 100)
    GTEST_SKIP() << "the golden tables are written for root, 4 KiB pages and 100 ticks a second";
  TempFolder proc;
  make_proc_tree(proc.path());
  auto tasklist = ew::make_tasklist_tool_reading(proc.path());
  // Options may come in either order and either case. The verbose list without a format, the table
  // format without a filter, a missing value and an unknown option each exit 1 with nothing on
  // standard output.
  expect_tool_cases(*tasklist, {
                                   {{"/v", "/fo", "csv"}, "verbose.txt"},
                                   {{"/FO", "CSV", "/V"}, "verbose.txt"},
                                   {{"/fo", "csv"}, "plain.txt"},
                                   {{"/fo", "csv", "/nh"}, "plain-no-heading.txt"},
                                   {{"/v"}, "", 1},
                                   {{"/fo", "table"}, "", 1},
                                   {{"/fo"}, "", 1},
                                   {{"/x", "/fo", "csv"}, "", 1},
                               });
}

TEST(EmulatedTasklist, FieldsCannotForgeColumnsOrRows) {
  // A double quote becomes a single one, and CR, LF, tab and DEL each become a space, so "\r\n"
  // leaves two. Commas stay, as they cannot split a quoted field.
  EXPECT_EQ(ew::csv_safe("a\"b\",\"c\r\nd\te\x7f"), "a'b','c  d e ");
  EXPECT_EQ(ew::csv_safe("plain.exe"), "plain.exe");
  EXPECT_EQ(ew::kilobytes_text(0), "0 K");
  // Bytes are rounded down to whole kilobytes, so 1023 still gives 0. The thousands separator
  // first appears at 1,000 K.
  EXPECT_EQ(ew::kilobytes_text(1023), "0 K");
  EXPECT_EQ(ew::kilobytes_text(999 * 1024), "999 K");
  EXPECT_EQ(ew::kilobytes_text(1000 * 1024), "1,000 K");
  EXPECT_EQ(ew::kilobytes_text(1234567ull * 1024), "1,234,567 K");
}

TEST(EmulatedTasklist, TheRealProcessListHasThisProcess) {
  auto tasklist = ew::make_tasklist_tool();
  TempFolder folder;
  ew::EmulatedState state(ew::state_file_in(folder.path()));
  auto listed = tasklist->run({"tasklist", {"/v", "/fo", "csv"}}, state);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->exit_code, 0);
  // The quotes and commas around the pid keep 42 from matching inside 1423.
  const std::string own = ",\"" + std::to_string(::getpid()) + "\",";
  EXPECT_NE(listed->stdout_text.find(own), std::string::npos);
}

// Each call has a fresh state. A run without a result is recorded as a failure and answered with
// exit code -1, so callers can read the output without checking.
platform::ToolOutput run_tasklist(std::vector<std::string> args) {
  TempFolder folder;
  ew::EmulatedState state(ew::state_file_in(folder.path()));
  auto result = ew::make_tasklist_tool()->run({"tasklist", std::move(args)}, state);
  EXPECT_TRUE(result);
  return result ? *result : platform::ToolOutput{-1, "", ""};
}

TEST(EmulatedTasklist, FindsAProcessByItsIdInTheTable) {
  ChildProcess child({{"sleep", "300"}});
  ASSERT_TRUE(child.running());
  const std::string pid = std::to_string(child.pid());
  // The filter's words are matched without regard to case, and extra spaces before and between
  // them are ignored.
  for (const std::string& filter : {"PID eq " + pid, "pid EQ " + pid, "  PID   eq  " + pid}) {
    SCOPED_TRACE(filter);
    const auto out = run_tasklist({"/FI", filter});
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.stderr_text, "");
    const std::string header =
        "\r\n"
        "Image Name                     PID Session Name        Session#    Mem Usage\r\n"
        "========================= ======== ================ =========== ============\r\n";
    // Must stop the test on a mismatch: with output shorter than the header, the substr below
    // would throw.
    ASSERT_TRUE(out.stdout_text.starts_with(header)) << out.stdout_text;
    const std::string row = out.stdout_text.substr(header.size());
    EXPECT_TRUE(row.starts_with("sleep ")) << row;
    // The name column is 25 wide plus one space, so the pid starts at offset 26, right-aligned in
    // 8: pid 4321 is four spaces and then the digits.
    EXPECT_EQ(row.substr(26, 8), std::string(8 - pid.size(), ' ') + pid);
    EXPECT_TRUE(row.ends_with(" K\r\n")) << row;
    // The first line feed is also the last character, so exactly one row was printed.
    EXPECT_EQ(row.find('\n'), row.size() - 1);
  }
  const auto csv = run_tasklist({"/fo", "csv", "/nh", "/FI", "PID eq " + pid});
  EXPECT_TRUE(csv.stdout_text.starts_with("\"sleep\",\"" + pid + "\",")) << csv.stdout_text;
}

TEST(EmulatedTasklist, NoMatchIsAnInformationAndABadFilterAnError) {
  // 4294967295 is above any pid Linux hands out, so the filter is valid but matches nothing, and
  // that still exits 0.
  expect_tool_cases(*ew::make_tasklist_tool(), {{{"/FI", "PID eq 4294967295"}, "no-tasks.txt"},
                                                {{"/FI", "PID eq 0x10"}, "", 1},
                                                {{"/FI", "IMAGENAME eq sleep"}, "", 1},
                                                {{"/FI"}, "", 1},
                                                {{"/X"}, "", 1}});
  // The table compares only the exit code and standard output, so the error texts are checked
  // here.
  EXPECT_EQ(run_tasklist({"/FI", "PID eq abc"}).stderr_text,
            "ERROR: The search filter cannot be recognized.\r\n");
  EXPECT_EQ(run_tasklist({"/X"}).stderr_text,
            "ERROR: Invalid argument/option - '/X'.\r\nType \"TASKLIST /?\" for usage.\r\n");
}

}  // namespace
}  // namespace hx::test
