// wmic's CSV rows read from the right, so a comma in a path or name stays where it belongs.

#include "modules/app_control/wmic_rows.h"

#include <gtest/gtest.h>

namespace hx::app_control {
namespace {

// The id is what follows the last comma. The name is then the longest ending that also ends the
// path, in any case, so "/tmp/d,e/A,B.EXE,a,b.exe" splits before "a,b.exe". With an empty path the
// rest is all name. If nothing matches, as with "x.exe,renamed,y.exe", the name is the part after
// the last comma.
TEST(WmicRows, ReadsEachRowFromTheRight) {
  const struct {
    const char* line;
    // False for the header, blank lines, messages and lines with too few fields.
    bool row;
    const char* path;
    const char* name;
    // An id that cannot be read becomes 0 and the row is kept. One leading plus is accepted, and
    // 4294967295 is the largest value that fits; one more gives 0.
    std::uint32_t id;
  } cases[] = {
      {"PC,C:\\Windows\\System32\\cmd.exe,cmd.exe,4242\r", true, "C:\\Windows\\System32\\cmd.exe",
       "cmd.exe", 4242},
      {"PC,,System Idle Process,0", true, "", "System Idle Process", 0},
      {"PC,,a,b.exe,17", true, "", "a,b.exe", 17},
      {"PC,C:\\x,y\\a,b \"c\".exe,a,b \"c\".exe,9", true, "C:\\x,y\\a,b \"c\".exe", "a,b \"c\".exe",
       9},
      {"PC,/tmp/d,e/A,B.EXE,a,b.exe,+12", true, "/tmp/d,e/A,B.EXE", "a,b.exe", 12},
      {"PC,C:\\odd\\x.exe,renamed,y.exe,3", true, "C:\\odd\\x.exe,renamed", "y.exe", 3},
      {"  PC , C:\\a.exe , a.exe , 5  ", true, "C:\\a.exe", "a.exe", 5},
      {"PC,C:\\a.exe,a.exe,notanumber", true, "C:\\a.exe", "a.exe", 0},
      {"PC,C:\\a.exe,a.exe,4294967295", true, "C:\\a.exe", "a.exe", 4294967295u},
      {"PC,C:\\a.exe,a.exe,4294967296", true, "C:\\a.exe", "a.exe", 0},
      {"PC,C:\\a.exe,a.exe,++1", true, "C:\\a.exe", "a.exe", 0},
      {"PC,C:\\a.exe,a.exe,+", true, "C:\\a.exe", "a.exe", 0},
      {"PC,C:\\a.exe,a.exe,-1", true, "C:\\a.exe", "a.exe", 0},
      {"PC,C:\\a.exe,a.exe,", true, "C:\\a.exe", "a.exe", 0},
      {"Node,ExecutablePath,Name,ParentProcessId", false, "", "", 0},
      {"", false, "", "", 0},
      {"\r", false, "", "", 0},
      {"PC,a.exe,5", false, "", "", 0},
      {"No Instance(s) Available.", false, "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto row = read_wmic_process_row(c.line);
    ASSERT_EQ(row.has_value(), c.row);
    // A refused line has no fields to compare, and reading through the empty optional would be
    // undefined.
    if (!row) continue;
    EXPECT_EQ(row->path, c.path);
    EXPECT_EQ(row->name, c.name);
    EXPECT_EQ(row->id, c.id);
  }
}

// The blank line and the header are skipped, leaving two rows.
TEST(WmicRows, ReadsEveryRowOfAnOutput) {
  const auto rows = read_wmic_process_rows(
      "\r\nNode,ExecutablePath,Name,ProcessId\r\nPC,,System,4\r\nPC,C:\\a\xff.exe,a.exe,8\r\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "System");
  // The byte 0xFF cannot occur in UTF-8, so it is replaced by U+FFFD, the three bytes EF BF BD,
  // and the rest of the row is read as usual.
  EXPECT_EQ(rows[1].path, "C:\\a\xEF\xBF\xBD.exe");
  EXPECT_EQ(rows[1].id, 8u);
}

}  // namespace
}  // namespace hx::app_control
