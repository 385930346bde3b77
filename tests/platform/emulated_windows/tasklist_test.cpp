// The emulated tasklist over a /proc tree of the test's own: the CSV table Windows prints, the
// administrator's processes in the Services session, stopped ones not responding, and names that
// would forge fields made harmless.

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/emulated_windows/tasklist.h"
#include "platform/emulated_windows/tool_cases.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace ew = platform::emulated_windows;

std::string proc_fixture(const std::string& name) {
  return read_file(std::filesystem::path(HX_FIXTURES_DIR) / "proc" / name);
}

// pid 1 "systemd", pid 2 a kernel thread, pid 777 a stopped process whose name holds quotes, a
// comma and a line break, and pid 4242 whose name holds parentheses.
void make_proc_tree(const std::filesystem::path& root) {
  write_file(root / "1" / "stat", proc_fixture("pid-stat-systemd"));
  write_file(root / "2" / "stat", proc_fixture("pid-stat-kthreadd"));
  std::string forged = proc_fixture("pid-stat-systemd");
  forged.replace(0, forged.find(')') + 4, "777 (ev\"il,\n\"x) T ");
  write_file(root / "777" / "stat", forged);
  write_file(root / "4242" / "stat", proc_fixture("pid-stat-odd-name"));
  write_file(root / "self" / "stat", proc_fixture("pid-stat-systemd"));
}

TEST(EmulatedTasklist, ListsTheProcessesAsWindowsDoes) {
  if (::geteuid() != 0 || ::sysconf(_SC_PAGESIZE) != 4096 || ::sysconf(_SC_CLK_TCK) != 100)
    GTEST_SKIP() << "the golden tables are written for root, 4 KiB pages and 100 ticks a second";
  TempFolder proc;
  make_proc_tree(proc.path());
  auto tasklist = ew::make_tasklist_tool_reading(proc.path());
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
  EXPECT_EQ(ew::csv_safe("a\"b\",\"c\r\nd\te\x7f"), "a'b','c  d e ");
  EXPECT_EQ(ew::csv_safe("plain.exe"), "plain.exe");
  EXPECT_EQ(ew::kilobytes_text(0), "0 K");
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
  const std::string own = ",\"" + std::to_string(::getpid()) + "\",";
  EXPECT_NE(listed->stdout_text.find(own), std::string::npos);
}

}  // namespace
}  // namespace hx::test
