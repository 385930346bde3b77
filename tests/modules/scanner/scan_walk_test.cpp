// Walking real folder trees: skipped folders, link loops, links into the kernel's interface file
// systems, memory file systems, and stopping between two files.

#include "modules/scanner/scan_walk.h"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_folder.h"

namespace hx::scanner {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Every file the walk meets, relative to `base`; each must be met once.
std::multiset<std::string> walked(const fs::path& target, const fs::path& base) {
  // A multiset keeps duplicates, so a file met twice under one path shows up as an extra entry
  // instead of vanishing.
  std::multiset<std::string> files;
  walk_target(target, {.should_stop = [] { return false; },
                       .ask_before_each_entry = true,
                       .on_file =
                           [&](const fs::path& file) {
                             // The path is made relative by its text alone, without resolving
                             // links. A file reached through a link therefore keeps the link's
                             // name, as in "tree/loop/sibling/one.txt".
                             files.insert(file.lexically_relative(base).string());
                           }});
  return files;
}

TEST(ScanWalk, SkippedNamesApplyBelowTheTargetButNeverToTheTargetItself) {
  test::TempFolder temp;
  const fs::path tree = temp.path() / "tree";
  write_file(tree / "top.txt", "x");
  write_file(tree / "Node_Modules" / "dep.js", "x");
  write_file(tree / "src" / ".GIT" / "HEAD", "x");
  write_file(tree / "src" / "main.c", "x");
  write_file(tree / "Program Files (x86)" / "app.txt", "x");
  // The skipped names apply to folders only, so a plain file with such a name must still be
  // reported.
  write_file(tree / "windows", "a file, not a folder");

  EXPECT_EQ(walked(tree, temp.path()),
            (std::multiset<std::string>{"tree/top.txt", "tree/src/main.c", "tree/windows"}));
  // The same folder that was passed over above is walked in full once it is the target.
  EXPECT_EQ(walked(tree / "Node_Modules", temp.path()),
            (std::multiset<std::string>{"tree/Node_Modules/dep.js"}));
}

TEST(ScanWalk, LinkLoopsEndAndLinksIntoKernelInterfacesAreNotFollowed) {
  test::TempFolder temp;
  const fs::path tree = temp.path() / "tree";
  write_file(tree / "loop" / "inner.txt", "x");
  write_file(tree / "shared" / "one.txt", "x");
  // These three links all lead back to a folder the walk is already inside: "up" and "root" to the
  // tree, "self" to the loop folder. Following any of them would report inner.txt again under a
  // longer path.
  fs::create_directory_symlink("..", tree / "loop" / "up");
  fs::create_directory_symlink(".", tree / "loop" / "self");
  fs::create_directory_symlink(tree, tree / "loop" / "root");
  // The link text is resolved from the loop folder, so it reaches tree/shared, which is not a
  // parent of the link. That is why one.txt is expected twice, under two different paths.
  fs::create_directory_symlink("../shared", tree / "loop" / "sibling");  // no loop: walked again
  for (const char* kernel : {"/proc", "/sys", "/dev/pts"}) {
    // A dangling link would be walked as a file.
    if (fs::is_directory(kernel))
      fs::create_directory_symlink(kernel, tree / ("to-" + fs::path(kernel).filename().string()));
  }

  EXPECT_EQ(walked(tree, temp.path()),
            (std::multiset<std::string>{"tree/loop/inner.txt", "tree/loop/sibling/one.txt",
                                        "tree/shared/one.txt"}));
}

// Memory file systems hold ordinary files wherever they are mounted (and /dev/shm is a classic
// place to drop malware); the kernel's interfaces are never entered, not even as the target.
TEST(ScanWalk, AMemoryFolderIsWalkedWholeAndAKernelInterfaceNotAtAll) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm on this machine";
  test::TempFolder temp("/dev/shm");
  const fs::path tree = temp.path() / "tree";
  const std::multiset<std::string> files{"tree/top.txt", "tree/a/one.txt", "tree/a/b/two.txt",
                                         "tree/a/b/c/d/three.exe", "tree/e/four.dll"};
  // The same set creates the files and serves as the expected result, so both a missed file and a
  // repeated one fail the comparison.
  for (const auto& file : files) write_file(temp.path() / file, "x");
  EXPECT_EQ(walked(tree, temp.path()), files);

  for (const char* kernel : {"/proc", "/proc/self", "/sys", "/sys/kernel", "/dev/pts"})
    EXPECT_EQ(walked(kernel, "/"), std::multiset<std::string>{}) << kernel;
}

// A target that is itself a file is not reported as a file, and a missing target ends the walk
// quietly instead of throwing.
TEST(ScanWalk, ATargetThatIsNoFolderYieldsNothing) {
  test::TempFolder temp;
  write_file(temp.path() / "file.txt", "x");
  EXPECT_TRUE(walked(temp.path() / "file.txt", temp.path()).empty());
  EXPECT_TRUE(walked(temp.path() / "missing", temp.path()).empty());
}

TEST(ScanWalk, AStopLandsBeforeTheNextEntryWhereverTheWalkIs) {
  test::TempFolder temp;
  const fs::path tree = temp.path() / "tree";
  for (const char* file : {"a/1", "a/2", "a/b/3", "a/b/4", "c/5", "6", "7"})
    write_file(tree / file, "x");
  // Must equal the number of files listed above: a larger value could never be reached, and a
  // smaller one would leave the last stops untried.
  constexpr std::size_t kFiles = 7;

  // Both ends are covered: 0 stops before any file is met, and 7 lets the whole tree through.
  for (std::size_t stop_after = 0; stop_after <= kFiles; ++stop_after) {
    std::size_t visited = 0;
    // The stop depends only on the count, so the test assumes no order of folders. With stop_after
    // at 3, the third file raises visited to 3, the next question is answered with true, and a
    // fourth file is never reported.
    walk_target(tree, {.should_stop = [&] { return visited >= stop_after; },
                       .ask_before_each_entry = true,
                       .on_file = [&](const fs::path&) { ++visited; }});
    EXPECT_EQ(visited, stop_after);
  }
}

// The whole last part of the path has to match, so "node_modules2" is not excluded. A name that is
// not valid UTF-8 and the root, which has no last part, must give false instead of failing.
TEST(ScanWalk, ExcludedFolderNamesCompareInLowerCase) {
  struct Case {
    fs::path folder;
    bool excluded;
  } cases[] = {
      {"/x/node_modules", true},
      {"/x/Node_Modules", true},
      {"/x/.GIT", true},
      {"/x/Program Files (x86)", true},
      {"/x/$Recycle.Bin", true},
      {"/x/PROGRAMDATA", true},
      {"/x/System Volume Information", true},
      {"/x/target", true},
      {"/x/src", false},
      {"/x/node_modules2", false},
      {"/x/bad\xFF", false},
      {"/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_excluded_path(c.folder), c.excluded) << c.folder;
}

}  // namespace
}  // namespace hx::scanner
