// The folder analysis over small real trees: what it counts, skips and reports, its limits and
// thresholds, and its failure texts.

#include "modules/agent/directory_analysis.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <stdlib.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "agent_fixture.h"
#include "ipc/encode.h"
#include "platform/entry_listing.h"
#include "support/reduced_rights.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using agent::DiskAnalysis;
using ipc::Json;

// The unsigned 64-bit one keeps products such as 50 * kGiB, far beyond 32 bits, from overflowing.
constexpr std::uint64_t kGiB = 1ull << 30;

// Makes an empty file. Its folder must exist already, and a file that is there keeps its content,
// since nothing truncates it.
void touch(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << file;
  ::close(fd);
}

// Sets access and modification time alike, to whole seconds since 1970; a negative value lies
// before that.
void set_modified(const fs::path& file, long seconds) {
  const timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimes(file.c_str(), times), 0) << file;
}

// A failure is recorded with its text and an empty record is returned, because ASSERT cannot be
// used in a function that returns a value.
DiskAnalysis analyzed(const fs::path& folder) {
  auto analysis = agent::analyze_directory(folder.string());
  EXPECT_TRUE(analysis) << (analysis ? "" : analysis.error());
  return analysis ? *analysis : DiskAnalysis{};
}

// Puts each issue into one comparable line such as "Storage/low: ...". The recommendation is left
// out, so these comparisons do not cover it.
std::vector<std::string> issue_texts(const DiskAnalysis& analysis) {
  std::vector<std::string> out;
  for (const auto& issue : analysis.health_issues)
    out.push_back(issue.category + "/" + issue.severity + ": " + issue.description);
  return out;
}

TEST(DirectoryAnalysis, AnEmptyFolderYieldsNothingButItsSummary) {
  TempFolder temp;
  const std::string path = temp.path().string();
  // The whole text is compared, so empty lists must be written as [] and {} and not left out.
  // Within the raw strings \n is two characters, the JSON escape of the summary's line breaks.
  EXPECT_EQ(agent::compact_analysis_text(analyzed(temp.path())),
            R"({"path":")" + path +
                R"(","total_files":0,"total_dirs":0,"total_size_bytes":0,"file_types":{},)"
                R"("largest_files":[],"suspicious_files":[],"health_issues":[],)"
                R"("summary":"Scanned directory: )" +
                path +
                R"(\n- Files: 0\n- Directories: 0\n- Total size: 0.00 GB\n- File types: 0\n)"
                R"(- Suspicious files: 0\n- Health issues: 0"})");
}

TEST(DirectoryAnalysis, TheCompactTextHoldsEveryFieldInOrder) {
  TempFolder temp;
  write_file(temp.path() / "tool.scr", "12345");
  // A fixed modification time gives a fixed text: 1,700,000,000 seconds is 2023-11-14 22:13:20
  // UTC.
  set_modified(temp.path() / "tool.scr", 1'700'000'000);
  const std::string p = temp.path().string();
  // One high-severity file is enough for a health issue. Its five bytes show as 0.00 GB, since the
  // summary rounds to two decimals, while total_size_bytes stays exact.
  EXPECT_EQ(
      agent::compact_analysis_text(analyzed(temp.path())),
      R"({"path":")" + p +
          R"(","total_files":1,"total_dirs":0,"total_size_bytes":5,"file_types":{"scr":1},)"
          R"("largest_files":[{"path":")" +
          p +
          R"(/tool.scr","size_bytes":5,"file_type":"scr","modified":"2023-11-14T22:13:20+00:00"}],)"
          R"("suspicious_files":[{"path":")" +
          p +
          R"(/tool.scr","reason":"Screen saver files can be malware","severity":"high"}],)"
          R"("health_issues":[{"category":"Security","severity":"high",)"
          R"("description":"Found 1 high-severity suspicious files.",)"
          R"("recommendation":"Immediately scan these files with antivirus software. Do not )"
          R"(execute them."}],"summary":"Scanned directory: )" +
          p +
          R"(\n- Files: 1\n- Directories: 0\n- Total size: 0.00 GB\n- File types: 1\n)"
          R"(- Suspicious files: 1\n- Health issues: 1"})");
}

TEST(DirectoryAnalysis, CountsFilesAndFoldersButNoLinkPipeOrSkippedFolder) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "notes.txt", "abc");
  write_file(root / "sub" / "deeper" / "data.BIN", "12345678");
  // This folder and the next three are counted but not opened. Each holds an .exe, so opening one
  // would show up as a suspicious file below.
  write_file(root / ".git" / "hidden.exe", "x");
  write_file(root / "Recovery" / "r.exe", "x");
  write_file(root / "$Recycle.Bin" / "r.exe", "x");
  write_file(root / "System Volume Information" / "r.exe", "x");
  // The names of skipped folders are compared with their case: this spelling in capitals is
  // walked, unlike $Recycle.Bin above.
  write_file(root / "$RECYCLE.BIN" / "walked.txt", "xy");
  write_file(root / "odd\xFFname" / "inside.txt", "z");
  fs::create_symlink("notes.txt", root / "link-to-file.exe");
  fs::create_directory_symlink("sub", root / "link-to-folder");
  // The link leads back to sub itself, so a walk that followed links would go round in it.
  fs::create_directory_symlink(".", root / "sub" / "loop");
  fs::create_symlink("nowhere", root / "dangling");
  // A pipe is not an ordinary file, and opening one to read can block. Its .txt name would raise
  // the txt count to 4 if it were counted.
  ASSERT_EQ(::mkfifo((root / "pipe.txt").c_str(), 0600), 0);

  const DiskAnalysis analysis = analyzed(root);
  // sub, deeper, .git, Recovery, $Recycle.Bin, System Volume Information, $RECYCLE.BIN, odd\xFFname
  EXPECT_EQ(analysis.total_dirs, 8u);
  EXPECT_EQ(analysis.total_files, 4u);  // notes.txt, data.BIN, walked.txt, inside.txt
  EXPECT_EQ(analysis.total_size_bytes, 3u + 8u + 2u + 1u);
  // The type of data.BIN is counted in lower case.
  EXPECT_EQ(analysis.file_types, (std::map<std::string, std::uint64_t>{{"txt", 3}, {"bin", 1}}));
  EXPECT_TRUE(analysis.suspicious_files.empty());
  EXPECT_TRUE(analysis.health_issues.empty());
  // The largest file, with 8 bytes, comes first and the one-byte file last. In the last path the
  // byte FF, which is not UTF-8, has become a replacement character.
  EXPECT_EQ(analysis.largest_files.front().path, (root / "sub" / "deeper" / "data.BIN").string());
  EXPECT_EQ(analysis.largest_files.back().path,
            (root / "odd\xEF\xBF\xBDname" / "inside.txt").string());
}

TEST(DirectoryAnalysis, FileTypesAreTheLowerCasedPartAfterTheLastDot) {
  TempFolder temp;
  // A dot at the very start does not begin a type, so .env is unknown, but the second dot of
  // ..hidden does. A trailing dot gives an empty type, which is not the same as unknown. A bad
  // byte matters only after the last dot, and lower-casing reaches beyond ASCII, as the accented
  // capital shows.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"A.EXE", "exe"},
      {"archive.tar.GZ", "gz"},
      {".env", "unknown"},
      {"Makefile", "unknown"},
      {"..hidden", "hidden"},
      {"trailing.", ""},
      {"bad\xFF.txt", "txt"},
      {"x.\xFF", "unknown"},
      {"\xC3\x89T\xC3\x89.\xC3\x89XE", "\xC3\xA9xe"}};
  for (const auto& [name, type] : cases) {
    // A folder of its own for each name makes the file the only entry, so index 0 below is sure to
    // be it.
    TempFolder one;
    touch(one.path() / name);
    const DiskAnalysis analysis = analyzed(one.path());
    ASSERT_EQ(analysis.largest_files.size(), 1u) << name;
    EXPECT_EQ(analysis.largest_files[0].file_type, type) << name;
    EXPECT_EQ(analysis.file_types.at(type), 1u) << name;
  }
}

TEST(DirectoryAnalysis, RiskyNamesAreFoundBySubstringInNameOrPath) {
  struct Case {
    std::string file;  // relative to the analysed folder
    std::string severity;
    std::string reason;
  };
  // A file is reported once, even when several patterns fit: autorun.inf.exe gets the auto-run
  // reason, not the one for executables. The match is a substring, so package.json is caught by
  // its ".js", and tasks.bat/readme.md is caught by its folder's name. Case is ignored, as
  // Setup.EXE and go.CMD show.
  const std::vector<Case> cases{
      {"autorun.inf.exe", "medium", "Auto-run files can be used by malware"},
      {"Setup.EXE", "low", "Executable files should be scanned"},
      {"report.exe.txt", "low", "Executable files should be scanned"},
      {"run.bat", "medium", "Batch files can execute malicious commands"},
      {"tasks.bat/readme.md", "medium", "Batch files can execute malicious commands"},
      {"go.CMD", "medium", "Command files can execute malicious commands"},
      {"x.vbs", "medium", "VBScript files can be used by malware"},
      {"package.json", "low", "JavaScript files can be used by malware"},
      {"saver.scr", "high", "Screen saver files can be malware"},
      {"desktop.ini", "low", "System configuration file"},
      {"Thumbs.db", "low", "Windows thumbnail cache"},
      {"photo.jpg", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempFolder temp;
    write_file(temp.path() / c.file, "x");
    const DiskAnalysis analysis = analyzed(temp.path());
    // An empty severity marks the row for a file that must not be reported.
    if (c.severity.empty()) {
      EXPECT_TRUE(analysis.suspicious_files.empty());
      continue;
    }
    ASSERT_EQ(analysis.suspicious_files.size(), 1u);
    EXPECT_EQ(analysis.suspicious_files[0].path, (temp.path() / c.file).string());
    EXPECT_EQ(analysis.suspicious_files[0].severity, c.severity);
    EXPECT_EQ(analysis.suspicious_files[0].reason, c.reason);
    // The emptiness test comes first, since most rows produce no issue and have no element 0. Only
    // a high severity raises a health issue; low and medium ones appear in the list of suspicious
    // files alone.
    const bool high_issue =
        !analysis.health_issues.empty() && analysis.health_issues[0].severity == "high";
    EXPECT_EQ(high_issue, c.severity == "high");
  }
}

TEST(DirectoryAnalysis, IssuesAppearOnlyPastTheirThresholds) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> build;
    std::vector<std::string> issues;
  };
  // Returns a builder that runs later, so the count and the suffix are captured by copy; the outer
  // parameters are gone by then.
  auto files = [](int count, const std::string& suffix) {
    return [count, suffix](const fs::path& root) {
      for (int i = 0; i < count; ++i) touch(root / ("f" + std::to_string(i) + suffix));
    };
  };
  // Each threshold is tried at its exact value, which gives no issue, and one step above it. The
  // sparse files have the length of 50 GB without the data, so it is the length that counts. One
  // byte more raises the issue although the text still reads 50.00.
  const std::vector<Case> cases{
      {"100 executables", files(100, ".exe"), {}},
      {"101 executables, one in capitals",
       [&](const fs::path& root) {
         // The hundred lower-case files alone would stay silent, so the issue appears only if
         // A.EXE is counted with them.
         files(100, ".exe")(root);
         touch(root / "A.EXE");
       },
       {"Security/medium: Found 101 executable files. This is unusually high and may indicate "
        "potential security risk."}},
      {"exactly 50 GB",
       [](const fs::path& root) { write_sparse_file(root / "big", "", 50 * kGiB); },
       {}},
      {"a byte over 50 GB",
       [](const fs::path& root) { write_sparse_file(root / "big", "", 50 * kGiB + 1); },
       {"Storage/low: Directory uses 50.00 GB of storage space."}},
      {"10,000 files", files(10'000, ".dat"), {}},
      {"10,001 files",
       files(10'001, ".dat"),
       {"Performance/low: Directory contains 10001 files, which may impact system performance."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    c.build(temp.path());
    EXPECT_EQ(issue_texts(analyzed(temp.path())), c.issues);
  }
}

TEST(DirectoryAnalysis, IssuesComeInTheirOrderAndTheSummaryCountsThem) {
  TempFolder temp;
  // With s.scr and huge.bin this makes 103 files of three types. Suspicious are the 101 .exe files
  // and the .scr, 102 in all; huge.bin adds only its size.
  for (int i = 0; i < 101; ++i) touch(temp.path() / ("p" + std::to_string(i) + ".exe"));
  touch(temp.path() / "s.scr");
  write_sparse_file(temp.path() / "huge.bin", "", 60 * kGiB);
  const DiskAnalysis analysis = analyzed(temp.path());
  std::vector<std::string> categories;
  for (const auto& issue : analysis.health_issues) categories.push_back(issue.category);
  // The two Security issues, for the number of executables and for the high-severity file, stand
  // on either side of the Storage one.
  EXPECT_EQ(categories, (std::vector<std::string>{"Security", "Storage", "Security"}));
  EXPECT_EQ(analysis.summary, "Scanned directory: " + temp.path().string() +
                                  "\n- Files: 103\n- Directories: 0\n- Total size: 60.00 GB\n- "
                                  "File types: 3\n- Suspicious files: 102\n- Health issues: 3");
}

TEST(DirectoryAnalysis, FoldersBeyondTenLevelsAreCountedButNotOpened) {
  TempFolder temp;
  fs::path level = temp.path();
  // Each round puts a file into the present level and then makes the next folder in it, so
  // file0.txt and d1 both lie in the top folder, which is level 0.
  for (int depth = 0; depth <= 12; ++depth) {
    touch(level / ("file" + std::to_string(depth) + ".txt"));
    level /= "d" + std::to_string(depth + 1);
    fs::create_directory(level);
  }
  const DiskAnalysis analysis = analyzed(temp.path());
  EXPECT_EQ(analysis.total_files, 11u);  // levels 0 to 10
  // The last folder counted, d11, is seen while level 10 is listed. It is not opened, so its file
  // and d12 stay unknown.
  EXPECT_EQ(analysis.total_dirs, 11u);   // d1 to d11
}

TEST(DirectoryAnalysis, ASystemDirectoryIsWalkedThreeLevelsDeepWithANoticeFirst) {
  TempFolder temp;
  // A folder named with backslashes stands for the Windows path on this file system.
  const fs::path system = temp.path() / "C:\\Windows\\System32\\drivers";
  fs::create_directory(system);
  fs::path level = system;
  // Six levels, 0 to 5, each with one .scr file. Levels 0 to 3 are opened, giving four files, and
  // the folders seen from them are the four at levels 1 to 4.
  for (int depth = 0; depth <= 5; ++depth) {
    touch(level / ("x" + std::to_string(depth) + ".scr"));
    level /= "d";
    fs::create_directory(level);
  }
  const DiskAnalysis analysis = analyzed(system);
  EXPECT_EQ(analysis.total_files, 4u);
  EXPECT_EQ(analysis.total_dirs, 4u);
  // The notice is itself a health issue and comes before the one for the .scr files, so the
  // summary counts two.
  ASSERT_EQ(analysis.health_issues.size(), 2u);
  EXPECT_EQ(analysis.health_issues[0].description,
            "Scanning critical system directory. This is a read-only analysis - no files will be "
            "modified.");
  EXPECT_EQ(analysis.health_issues[0].recommendation,
            "Be extremely cautious. Never delete files from system directories without expert "
            "guidance.");
  EXPECT_EQ(analysis.health_issues[1].description, "Found 4 high-severity suspicious files.");
  EXPECT_TRUE(analysis.summary.ends_with("- Health issues: 2"));

  // The same names as three nested folders, joined by slashes, bring no notice: the path is
  // recognised by its backslash form.
  fs::create_directories(temp.path() / "C:" / "Windows" / "System32");
  EXPECT_TRUE(analyzed(temp.path() / "C:" / "Windows" / "System32").health_issues.empty());
}

TEST(DirectoryAnalysis, TheLargestFilesAreARunningTopTwentyKeptInWalkOrderForEqualSizes) {
  TempFolder temp;
  // Sizes run from 100 to 124 bytes, all different, so the order of the result does not depend on
  // the order of the walk.
  for (int i = 0; i < 25; ++i)
    write_file(temp.path() / "sizes" / ("s" + std::to_string(i)), std::string(100 + i, 'x'));
  const DiskAnalysis varied = analyzed(temp.path() / "sizes");
  ASSERT_EQ(varied.largest_files.size(), 20u);
  // Place 0 holds 124 bytes and place 19 holds 105; the five smallest files, 100 to 104 bytes,
  // have dropped out.
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(varied.largest_files[i].size_bytes, 124 - i);

  for (int i = 0; i < 30; ++i)
    write_file(temp.path() / "equal" / ("e" + std::to_string(i)), "same");
  std::vector<std::string> listed;
  // The order in which a folder lists its entries depends on the file system, so the expected
  // order is read with EntryReader and not assumed from the names.
  auto reader = platform::EntryReader::open(temp.path() / "equal");
  ASSERT_TRUE(reader);
  while (auto entry = reader->next()) {
    // An empty inner value means there are no more entries; it has to be tested before the name is
    // taken from it.
    if (!*entry) break;
    listed.push_back((temp.path() / "equal" / (*entry)->name).string());
  }
  const DiskAnalysis equal = analyzed(temp.path() / "equal");
  ASSERT_EQ(equal.largest_files.size(), 20u);
  // With 30 equal sizes the first 20 listed stay, so a later file of the same size does not
  // displace an earlier one.
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(equal.largest_files[i].path, listed[i]);
}

TEST(DirectoryAnalysis, TimesBefore1970HaveNoModifiedText) {
  TempFolder temp;
  // Second 0 is the first moment with a text and second -1 already has none. The last row is the
  // leap day of 2000.
  const std::vector<std::pair<long, std::optional<std::string>>> cases{
      {-1, std::nullopt},
      {-86'400 * 365, std::nullopt},
      {0, "1970-01-01T00:00:00+00:00"},
      {951'782'400, "2000-02-29T00:00:00+00:00"}};
  for (const auto& [seconds, text] : cases) {
    TempFolder one;
    touch(one.path() / "f");
    set_modified(one.path() / "f", seconds);
    EXPECT_EQ(analyzed(one.path()).largest_files.at(0).modified, text) << seconds;
  }
}

TEST(DirectoryAnalysis, FailuresNameThePathAsGiven) {
  TempFolder temp;
  write_file(temp.path() / "file.txt", "x");
  const std::string file = (temp.path() / "file.txt").string();
  const std::string missing = (temp.path() / "missing").string();
  // The explicit length of 5 keeps the NUL and the text after it. Without it the string would end
  // at the NUL and name the existing folder, and the analysis would succeed.
  const std::string with_nul = temp.path().string() + std::string("\0/etc", 5);
  const std::vector<std::pair<std::string, std::string>> cases{
      {file, "Path is not a directory: " + file},
      {missing, "Directory does not exist: " + missing},
      {"", "Directory does not exist: "},
      {with_nul, "Directory does not exist: " + with_nul}};
  // The path comes back in the message unchanged, even when it is empty or holds a NUL.
  for (const auto& [path, text] : cases) {
    auto analysis = agent::analyze_directory(path);
    ASSERT_FALSE(analysis) << path;
    EXPECT_EQ(analysis.error(), text);
  }
}

TEST(DirectoryAnalysis, AnUnreadableFolderFailsAtTheTopAndIsPassedOverBelow) {
  TempFolder temp;
  const fs::path closed = temp.path() / "closed";
  write_file(closed / "inner.txt", "x");
  write_file(temp.path() / "open.txt", "x");
  // The other user must be able to enter the outer folder; otherwise both calls would fail there
  // and the difference between top and below would not show.
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
  // Permission bits do not stop the superuser, so the check runs with reduced rights. The lambda's
  // number is the verdict: 0 when both expectations hold, 1 otherwise.
  const int status = test::run_unprivileged([&] {
    auto whole = agent::analyze_directory(temp.path().string());
    auto top = agent::analyze_directory(closed.string());
    // The one file is open.txt. The closed folder below the top leaves inner.txt out without
    // failing the walk.
    const bool passed_over_below = whole && whole->total_files == 1;
    const bool fails_at_top = !top && top.error() == "Failed to read directory " + closed.string() +
                                                         ": Permission denied";
    return passed_over_below && fails_at_top ? 0 : 1;
  });
  ::chmod(closed.c_str(), 0700);
  // A machine where rights cannot be reduced says nothing about the analysis, so the test is
  // skipped there and not failed.
  if (status == test::kCannotSetUp) GTEST_SKIP() << "cannot act as another user here";
  EXPECT_EQ(status, 0);
}

// Memory file systems hold ordinary files wherever they are mounted; a kernel interface named as
// the folder is refused, with its file system named.
TEST(DirectoryAnalysis, AMemoryFolderIsWalkedWholeAndAKernelInterfaceNotAtAll) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm on this machine";
  TempFolder temp("/dev/shm");
  // Five files of two bytes each, in the folders a, a/b, a/b/c, a/b/c/d and e, which accounts for
  // the totals of 5, 5 and 10 below.
  for (const char* file : {"top.txt", "a/one.txt", "a/b/two.txt", "a/b/c/d/three.exe", "e/f.dll"})
    write_file(temp.path() / "tree" / file, "xy");
  const DiskAnalysis analysis = analyzed(temp.path() / "tree");
  EXPECT_EQ(analysis.total_files, 5u);
  EXPECT_EQ(analysis.total_dirs, 5u);
  EXPECT_EQ(analysis.total_size_bytes, 10u);
  // Only the .exe is reported; f.dll matches none of the risky names.
  ASSERT_EQ(analysis.suspicious_files.size(), 1u);
  EXPECT_EQ(analysis.suspicious_files[0].path, (temp.path() / "tree/a/b/c/d/three.exe").string());

  for (const auto& [folder, file_system] : {std::pair{"/proc", "proc"}, {"/sys", "sysfs"}}) {
    auto refused = agent::analyze_directory(folder);
    // Should the folder be analysed after all, the word "analysed" stands in for the missing
    // error, so the comparison fails with a readable text.
    EXPECT_EQ(refused ? "analysed" : refused.error(),
              std::string("Failed to read directory ") + folder +
                  ": Kernel interface file system (" + file_system + "), not a folder of files");
  }
}

TEST_F(AgentCommands, TheAnalysisAnswersTheRecordOrItsFailureText) {
  write_file(folder_.path() / "tree" / "a.exe", "xx");
  const std::string tree = (folder_.path() / "tree").string();
  const Json answer = success("scan_directory_for_analysis", {{"path", tree}});
  // The command's answer equals a second, direct walk of the same tree, so the record must hold
  // nothing that changes from run to run.
  EXPECT_EQ(answer, ipc::encode(*agent::analyze_directory(tree)));
  EXPECT_EQ(answer["suspicious_files"][0]["reason"], "Executable files should be scanned");
  EXPECT_EQ(failure("scan_directory_for_analysis", {{"path", tree + "/none"}}),
            "Directory does not exist: " + tree + "/none");
  // Without a path the command fails while its arguments are read, before any folder is touched.
  EXPECT_EQ(failure("scan_directory_for_analysis"),
            "invalid args `path` for command `scan_directory_for_analysis`: command "
            "scan_directory_for_analysis missing required key path");
}

}  // namespace
}  // namespace hx::test

namespace hx::test {
namespace {

// Files of equal sizes and risky names across many folders, where workers finish in any order.
void make_spread_tree(const fs::path& root) {
  // This makes 240 files in 48 inner folders. The 48 files of 64 bytes compete for 20 places among
  // the largest, all with equal size, so only the walk order decides which stay. The 48 .bat files
  // do the same for the order of the suspicious ones.
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 6; ++b)
      for (int f = 0; f < 5; ++f)
        write_file(root / std::to_string(a) / std::to_string(b) /
                       ("f" + std::to_string(f) + (f == 0 ? ".bat" : ".txt")),
                   std::string(f == 4 ? 64 : 8, 'x'));
}

TEST(DirectoryAnalysis, AnyNumberOfWorkersGivesTheRecordOfAWalkOnOneThread) {
  TempFolder temp;
  make_spread_tree(temp.path());
  ::setenv("HALVORIX_WORKERS", "1", 1);
  // The reference record comes from a single worker. The setting is removed right after it, so the
  // walks below use the default number.
  const Json one = ipc::encode(analyzed(temp.path()));
  ::unsetenv("HALVORIX_WORKERS");
  EXPECT_EQ(one["total_files"], 8 * 6 * 5);
  EXPECT_EQ(one["suspicious_files"].size(), 8u * 6);

  // Eight walks run at once over the same tree. The environment is changed only before they start,
  // since altering it while other threads read it is not safe in C.
  std::vector<std::future<DiskAnalysis>> walks;
  for (int i = 0; i < 8; ++i)
    walks.push_back(std::async(std::launch::async, [&] { return analyzed(temp.path()); }));
  // get() waits for each walk, and the whole encoded record is compared, the order of the lists
  // included.
  for (auto& walk : walks) EXPECT_EQ(ipc::encode(walk.get()), one);
}

}  // namespace
}  // namespace hx::test
