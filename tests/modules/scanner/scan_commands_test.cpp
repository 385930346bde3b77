// The scan commands through the real dispatcher: whole scans of real folder trees on real scan
// threads, and, with the scan thread held back, the states in between.

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <tuple>

#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "platform/time_text.h"
#include "scanner_fixture.h"
#include "support/temp_app_data.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using ipc::Json;

// The disguise rule goes by the two letters "MZ", which the files with this content start with.
const std::string kMz = "MZ\x90";
const std::string kDoubleExt =
    "File has a double extension commonly used to disguise malicious files";
// The dash is written as its UTF-8 bytes. The space after \x94 ends the escape; a hex digit there
// would be read as part of it.
const std::string kTempExec =
    "Executable file found in temporary directory \xE2\x80\x94 common malware staging location";
// Takes the pattern of the rule, in lower case, not the file's name: Mimikatz_x64.zip is reported
// with "mimikatz".
std::string tool(const char* pattern) {
  return std::string("File name matches known attack tool pattern: ") + pattern;
}
// The extension is given in lower case without its dot, so Photo2.JPG is expected with "jpg".
std::string disguised(const char* ext) {
  return std::string("File has .") + ext + " extension but contains a PE executable header (MZ)";
}

// file_path, name, threat_type, severity, description
using Threat = std::tuple<std::string, std::string, std::string, std::string, std::string>;

// A set makes the comparison independent of the walk order. It would also hide a threat recorded
// twice, which is why the caller counts the ids as well.
std::set<Threat> threats_of(const Json& session) {
  std::set<Threat> out;
  auto text = [](const Json& value) { return value.get<std::string>(); };
  for (const Json& t : session["threats"])
    out.emplace(text(t["file_path"]), text(t["name"]), text(t["threat_type"]), text(t["severity"]),
                text(t["description"]));
  return out;
}

// 26 files under tree/ (one more in tree/Node_Modules, which only its own target reaches).
void make_fixture_tree(const fs::path& tree) {
  // Of these 18 files the ones in .GIT, Node_Modules and Program Files (x86) are not reached from
  // tree/, which leaves 15. With the 6 below, the 3 plain files after them, the pipe and the
  // dangling link that makes 26. The file named "windows" shows that a skipped folder's name does
  // not hide a file.
  for (const char* name :
       {"invoice.pdf.exe", "Report.PDF.EXE", "invoice.exe.pdf", "setup.exe", "Mimikatz_x64.zip",
        "my_payload_notes.txt",
        "\xE2\x84\xAA"
        "EYLOGGER.log",
        "bad\xFF.pdf.exe", "windows", "Temp/setup.exe", "Temp/archive.tar.gz.exe", "Temp/notes.txt",
        "TMP/tool.bat", "loop/rootkit.txt", "sub/readme.md", "sub/.GIT/payload.txt",
        "Node_Modules/trojan.js", "Program Files (x86)/backdoor.txt"})
    write_file(tree / name, "text");
  // beacon.jpg fits both the name rule and the disguise rule but is expected once, as a HackTool.
  // photo.dll and noext begin with MZ too and are no threats.
  for (const char* name :
       {"beacon.jpg", "photo.jpg", "Photo2.JPG", "tools.sys", "photo.dll", "noext"})
    write_file(tree / name, kMz);
  // One byte is too short for the MZ check and must not upset it.
  write_file(tree / "short.txt", "M");
  // The content check stops at 10,000,000 bytes: this file is one byte below and is reported,
  // while big-over.bin is counted but not reported.
  write_sparse_file(tree / "big-edge.bin", kMz, 9'999'999);
  write_sparse_file(tree / "big-over.bin", kMz, 10'000'000);
  // Opening a pipe that has no writer blocks, so a scan that tried to read this .jpg would never
  // end.
  ASSERT_EQ(::mkfifo((tree / "pipe.jpg").c_str(), 0600), 0);
  // The target does not exist, so only the name can give this link away.
  fs::create_symlink("nowhere", tree / "exploit.lnk");
  // "back" leads to tree/ and "self" to its own folder. A walk that followed them would go round
  // in circles or count files twice, and one that followed proc-link would leave the tree.
  fs::create_directory_symlink("..", tree / "loop" / "back");
  fs::create_directory_symlink(".", tree / "loop" / "self");
  fs::create_directory_symlink("/proc", tree / "proc-link");
}

TEST_F(ScannerCommands, ACustomScanFindsExactlyWhatTheRulesDefine) {
  TempFolder temp;
  // Relative targets keep the test's own temporary folder out of the temp-folder rule.
  ScopedCurrentPath here(temp.path());
  make_fixture_tree("tree");

  // The walk of "tree" skips Node_Modules, but naming that folder as a target of its own scans it.
  // That adds trojan.js and brings the total to 26 + 1 = 27.
  Json started = success("start_custom_scan", {{"targetPaths", {"tree", "tree/Node_Modules"}}});
  ASSERT_EQ(started["status"], "running");
  EXPECT_EQ(started["scan_type"], "custom");
  const std::string id = started["id"];

  Json last = poll_until_finished(harness_, id);
  // Comparing the text is stricter than comparing values: the numbers 100 and 100.0 are equal as
  // JSON values but print differently.
  EXPECT_EQ(last.dump(), Json({{"id", id},
                               {"status", "completed"},
                               {"progress", 100.0},
                               {"current_file", nullptr},
                               {"scanned_files", 27},
                               {"threats_found", 16},
                               {"estimated_time_remaining", nullptr}})
                             .dump());

  Json session = results(id);
  EXPECT_EQ(session["status"], "completed");
  EXPECT_EQ(session["total_files"], 27);
  EXPECT_EQ(session["scanned_files"], 27);
  EXPECT_TRUE(session["completed_at"].is_string());
  // The literal is split because the E after \xAA is a hex digit and would be taken into the
  // escape. The sign is the Kelvin sign, whose lower case is a plain k, so the name matches
  // "keylogger".
  const std::string kelvin =
      "\xE2\x84\xAA"
      "EYLOGGER.log";
  // There are 16 threats: 2 double extensions, 7 tool names, 3 programs in temporary folders and 4
  // disguised executables. invoice.exe.pdf is absent because its last extension is harmless, and
  // the setup.exe outside Temp because its folder is. bad\xFF.pdf.exe is counted but not reported.
  std::set<Threat> expected{
      {"tree/invoice.pdf.exe", "Suspicious.DoubleExt.invoice.pdf.exe", "Suspicious", "high",
       kDoubleExt},
      {"tree/Report.PDF.EXE", "Suspicious.DoubleExt.Report.PDF.EXE", "Suspicious", "high",
       kDoubleExt},
      {"tree/Mimikatz_x64.zip", "HackTool.Mimikatz_x64.zip", "HackTool", "high", tool("mimikatz")},
      {"tree/my_payload_notes.txt", "HackTool.my_payload_notes.txt", "HackTool", "high",
       tool("payload")},
      {"tree/" + kelvin, "HackTool." + kelvin, "HackTool", "high", tool("keylogger")},
      {"tree/beacon.jpg", "HackTool.beacon.jpg", "HackTool", "high", tool("beacon")},
      {"tree/exploit.lnk", "HackTool.exploit.lnk", "HackTool", "high", tool("exploit")},
      {"tree/loop/rootkit.txt", "HackTool.rootkit.txt", "HackTool", "high", tool("rootkit")},
      {"tree/Node_Modules/trojan.js", "HackTool.trojan.js", "HackTool", "high", tool("trojan")},
      {"tree/Temp/setup.exe", "Suspicious.TempExec.setup.exe", "Suspicious", "medium", kTempExec},
      {"tree/Temp/archive.tar.gz.exe", "Suspicious.TempExec.archive.tar.gz.exe", "Suspicious",
       "medium", kTempExec},
      {"tree/TMP/tool.bat", "Suspicious.TempExec.tool.bat", "Suspicious", "medium", kTempExec},
      {"tree/photo.jpg", "Disguised.PE.photo.jpg", "Disguised Executable", "high",
       disguised("jpg")},
      {"tree/Photo2.JPG", "Disguised.PE.Photo2.JPG", "Disguised Executable", "high",
       disguised("jpg")},
      {"tree/tools.sys", "Disguised.PE.tools.sys", "Disguised Executable", "high",
       disguised("sys")},
      {"tree/big-edge.bin", "Disguised.PE.big-edge.bin", "Disguised Executable", "high",
       disguised("bin")},
  };
  EXPECT_EQ(threats_of(session), expected);
  std::set<std::string> ids;
  for (const Json& t : session["threats"]) {
    EXPECT_EQ(t["status"], "detected");
    EXPECT_TRUE(platform::parse_rfc3339(t["detected_at"].get<std::string>()));
    ids.insert(t["id"]);
  }
  // As many distinct ids as expected threats means that no id is shared and no threat is listed
  // twice.
  EXPECT_EQ(ids.size(), expected.size());
  // The word "last" must give the same session as the id.
  EXPECT_EQ(results("last"), session);
}

// Memory file systems below /dev and /run hold ordinary files (and /dev/shm is a classic place to
// drop malware): a custom scan walks a tree there to its deepest file.
TEST_F(ScannerCommands, ACustomScanOfAMemoryFolderCountsAndExaminesEveryFile) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm on this machine";
  TempFolder temp("/dev/shm");
  const fs::path tree = temp.path() / "tree";
  for (const char* file :
       {"top.txt", "a/one.txt", "a/b/two.txt", "a/b/c/d/mimikatz.txt", "e/invoice.pdf.exe"})
    write_file(tree / file, "x");

  const std::string id = success("start_custom_scan", {{"targetPaths", {tree.string()}}})["id"];
  EXPECT_EQ(poll_until_finished(harness_, id)["status"], "completed");
  Json session = results(id);
  // Both counts matter: total_files comes from the counting pass and scanned_files from the pass
  // that examines, and the two must walk the same files.
  EXPECT_EQ(session["total_files"], 5);
  EXPECT_EQ(session["scanned_files"], 5);
  std::set<std::string> names;
  for (const Json& threat : session["threats"]) names.insert(threat["name"].get<std::string>());
  EXPECT_EQ(names, (std::set<std::string>{"HackTool.mimikatz.txt",
                                          "Suspicious.DoubleExt.invoice.pdf.exe"}));
}

TEST_F(ScannerCommands, AnOtherScanTypeWalksTheWholeProfileAndACustomScanOfNothingIsRefused) {
  TempFolder temp;
  ScopedEnv env;
  // A scan that is not a custom one takes its root from USERPROFILE, so the test puts a small
  // profile there.
  env.set("USERPROFILE", (temp.path() / "profile").string());
  write_file(temp.path() / "profile" / "Documents" / "mimikatz.txt", "x");
  // This name would match the "payload" pattern. That only mimikatz.txt is reported shows that
  // AppData is left out.
  write_file(temp.path() / "profile" / "AppData" / "Local" / "payload.txt", "x");

  // An unknown type is accepted and kept in the session as given.
  std::string id = success("start_scan", {{"scanType", "weird"}})["id"];
  EXPECT_EQ(poll_until_finished(harness_, id)["status"], "completed");
  Json session = results(id);
  EXPECT_EQ(session["scan_type"], "weird");
  ASSERT_EQ(session["threats"].size(), 1u);
  EXPECT_EQ(session["threats"][0]["name"], "HackTool.mimikatz.txt");

  const std::string missing = (temp.path() / "missing").string();
  EXPECT_EQ(failure("start_custom_scan", {{"targetPaths", {missing}}}),
            "Cannot scan " + missing + ": No such file or directory");
  // The refused scan must not replace the finished one.
  EXPECT_EQ(results("last"), session);
}

// A scan type, id or path is read up to 4096 bytes and a list up to 4096 of them; beyond, the
// argument error names the key and no scan starts.
TEST_F(ScannerCommands, ScanTypesIdsAndPathsAreReadUpToTheirBounds) {
  // One byte more than the bound, just as the loop below, which includes 4096, makes 4097 items.
  const std::string over(4097, 'x');
  Json many = Json::array();
  for (int i = 0; i <= 4096; ++i) many.push_back("/nowhere");
  // Each row breaks one bound in one argument; the command and the key go into the expected
  // message along with the reason.
  struct Case {
    const char* command;
    Json args;
    const char* key;
    const char* reason;
  };
  const Case cases[] = {
      {"start_scan", {{"scanType", over}}, "scanType", "longer than 4096 bytes"},
      {"start_custom_scan",
       {{"targetPaths", {"/tmp", over}}},
       "targetPaths",
       "longer than 4096 bytes"},
      {"start_custom_scan", {{"targetPaths", many}}, "targetPaths", "more than 4096 items"},
      {"get_scan_status", {{"scanId", over}}, "scanId", "longer than 4096 bytes"},
      {"stop_scan", {{"scanId", over}}, "scanId", "longer than 4096 bytes"},
      {"get_scan_results", {{"scanId", over}}, "scanId", "longer than 4096 bytes"},
      {"quarantine_threats", {{"threatIds", many}}, "threatIds", "more than 4096 items"},
      {"scan_with_yara", {{"filePaths", {over}}}, "filePaths", "longer than 4096 bytes"},
      {"perform_advanced_scan", {{"scanType", over}}, "scanType", "longer than 4096 bytes"},
      {"perform_advanced_scan",
       {{"scanType", "file"}, {"targetPaths", many}},
       "targetPaths",
       "more than 4096 items"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(c.command, c.args), std::string("invalid args `") + c.key +
                                              "` for command `" + c.command + "`: " + c.reason);
  }
  // Had one of the refused start commands made a session, "last" would find it.
  EXPECT_EQ(failure("get_scan_status", {{"scanId", "last"}}), "No active scan found");
}

TEST_F(ScannerCommands, BeforeAnyScanEveryCommandAnswersItsOwnWord) {
  EXPECT_EQ(failure("get_scan_status", {{"scanId", "last"}}), "No active scan found");
  EXPECT_EQ(failure("get_scan_results", {{"scanId", "last"}}), "No scan results available");
  // Stopping when there is no scan is not an error; the answer is just false.
  EXPECT_EQ(success("stop_scan", {{"scanId", "any"}}), false);
  EXPECT_EQ(failure("start_custom_scan", {{"targetPaths", Json::array()}}),
            "No target paths provided");
  // The refusal of the empty list must not leave a session behind.
  EXPECT_EQ(failure("get_scan_status", {{"scanId", "last"}}), "No active scan found");
}

// Freezes the clock and holds back the scan threads, so a test decides when time passes and when a
// scan does its work. A started scan waits in held_ until run_next(); until then the test can make
// the thread's updates itself through the scanner functions.
class HeldScan : public ScannerCommands {
 protected:
  ScopedFake<FixedClock> clock_{platform::parse_rfc3339("2026-03-04T05:06:07.25Z").value()};
  HeldScanThreads held_;
};

TEST_F(HeldScan, AFreshScanIsCountingUntilItsThreadRuns) {
  Json started = success("start_scan", {{"scanType", "quick"}});
  const std::string id = started["id"];
  // 36 characters is the length of a UUID written with its hyphens.
  EXPECT_EQ(id.size(), 36u);
  // The reply to the start says "running", while the status asked for right after it says
  // "counting".
  EXPECT_EQ(started.dump(), Json({{"id", id},
                                  {"scan_type", "quick"},
                                  {"status", "running"},
                                  {"started_at", "2026-03-04T05:06:07.250Z"},
                                  {"total_files", 0},
                                  {"scanned_files", 0},
                                  {"threats_found", 0}})
                                .dump());
  const Json counting = {{"id", id},
                         {"status", "counting"},
                         {"progress", 0.0},
                         {"current_file", "Counting files..."},
                         {"scanned_files", 0},
                         {"threats_found", 0},
                         {"estimated_time_remaining", nullptr}};
  EXPECT_EQ(status(id).dump(), counting.dump());
  EXPECT_EQ(status("last").dump(), counting.dump());
  EXPECT_EQ(failure("get_scan_status", {{"scanId", "another"}}), "No active scan found");
  EXPECT_EQ(failure("start_custom_scan", {{"targetPaths", Json::array()}}),
            "No target paths provided");
  // The refused start leaves the current scan in place.
  EXPECT_EQ(status("last")["id"], id);
}

// The system would read such a path only up to the NUL, and walk (and later quarantine from) a
// folder that was never named.
TEST_F(HeldScan, APathWithANulIsRefusedAndTheRunningScanGoesOn) {
  const std::string id = success("start_scan", {{"scanType", "quick"}})["id"];
  // The length is given because a string built from the literal alone would end at the NUL: 4 + 1
  // + 10 = 15 characters.
  const std::string with_nul("/tmp\0/elsewhere", 15);
  EXPECT_EQ(failure("start_custom_scan", {{"targetPaths", {"/nowhere", with_nul}}}),
            "Target path contains a NUL character: " + with_nul);
  EXPECT_EQ(status("last")["id"], id);
  EXPECT_EQ(status("last")["status"], "counting");
  // Only the first scan's thread is waiting, so the refused command started none.
  EXPECT_EQ(held_.held(), 1u);
}

// A named target that cannot be walked would give a scan that completes having looked at nothing.
TEST_F(HeldScan, ATargetThatCannotBeWalkedIsRefusedAndTheRunningScanGoesOn) {
  TempFolder temp;
  write_file(temp.path() / "file.txt", "x");
  const std::string folder = temp.path().string();
  const std::string missing = folder + "/missing";
  const std::string file = folder + "/file.txt";
  const std::string id = success("start_scan", {{"scanType", "quick"}})["id"];
  struct Case {
    std::vector<std::string> targets;
    std::string text;
  };
  // One bad target refuses the whole list, whether it comes first or last, and the message names
  // that target.
  std::vector<Case> cases{
      {{folder, missing}, "Cannot scan " + missing + ": No such file or directory"},
      {{file, folder}, "Cannot scan " + file + ": Not a directory"},
      {{"/proc"}, "Cannot scan /proc: Kernel interface file system (proc), not a folder of files"},
      {{folder, "/sys/kernel"},
       "Cannot scan /sys/kernel: Kernel interface file system (sysfs), not a folder of files"},
  };
  if (::geteuid() != 0) {  // root reads folders whatever their permissions
    fs::create_directory(folder + "/closed");
    fs::permissions(folder + "/closed", fs::perms::none);
    cases.push_back({{folder + "/closed"}, "Cannot scan " + folder + "/closed: Permission denied"});
  }
  for (const auto& c : cases)
    EXPECT_EQ(failure("start_custom_scan", {{"targetPaths", c.targets}}), c.text);
  EXPECT_EQ(status("last")["id"], id);
  EXPECT_EQ(status("last")["status"], "counting");
  EXPECT_EQ(held_.held(), 1u);
  std::error_code none;  // nothing to open up again when it was not made
  // Gives the owner access again so that the closed folder can be opened and cleared away.
  fs::permissions(folder + "/closed", fs::perms::owner_all, none);
}

TEST_F(HeldScan, ProgressMessagesAndEstimatesFollowTheThreadsUpdates) {
  TempFolder temp;
  const std::string id =
      success("start_custom_scan", {{"targetPaths", {temp.path().string()}}})["id"];
  // The test plays the thread's part here: it ends the counting pass with 200 files and then
  // reports examined files one by one. The calls answer true while the scan is still current and
  // running.
  ASSERT_TRUE(scanner::end_counting_pass(id, 200));
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(scanner::count_examined_file(id, "/x/file-" + std::to_string(i)));
  }
  clock_->advance(std::chrono::seconds(30));
  Json progress = status(id);
  EXPECT_EQ(progress["status"], "scanning");
  // 3 of 200 files are 1.5 percent.
  EXPECT_EQ(progress["progress"], 1.5);
  EXPECT_EQ(progress["current_file"], "Starting scan...");
  // 3 files in 30 seconds are 10 seconds each, and the 197 left need 1970 seconds, which is 32
  // minutes and 50 seconds.
  EXPECT_EQ(progress["estimated_time_remaining"], "32 min 50 sec");

  // Every 50th file becomes the message, and stays until the next one.
  struct Step {
    int upto;
    const char* message;
  } steps[] = {
      {49, "Starting scan..."}, {50, "/x/file-50"}, {99, "/x/file-50"}, {100, "/x/file-100"}};
  // Goes on from the 3 files reported above, so the number in each path matches the scan's own
  // count.
  int done = 3;
  for (const auto& step : steps) {
    while (done < step.upto) {
      ASSERT_TRUE(scanner::count_examined_file(id, "/x/file-" + std::to_string(++done)));
    }
    EXPECT_EQ(status(id)["current_file"], step.message) << step.upto;
  }
  EXPECT_EQ(status(id)["scanned_files"], 100);
  EXPECT_EQ(status(id)["progress"], 50);
}

// Half way through, a scan that ends (stopped, or completed with files gone between the passes)
// has no time left, at the next call and later ones.
TEST_F(HeldScan, AnEndedScanHasNoTimeLeftWhateverItsProgress) {
  TempFolder temp;
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopped" : "completed");
    const std::string id =
        success("start_custom_scan", {{"targetPaths", {temp.path().string()}}})["id"];
    ASSERT_TRUE(scanner::end_counting_pass(id, 200));
    for (int i = 1; i <= 100; ++i)
      ASSERT_TRUE(scanner::count_examined_file(id, "/x/file-" + std::to_string(i)));
    clock_->advance(std::chrono::seconds(100));
    // 100 files in 100 seconds leave 100 files at one second each, so there is an estimate to lose
    // when the scan ends.
    EXPECT_EQ(status(id)["estimated_time_remaining"], "1 min 40 sec");
    if (stop) {
      EXPECT_EQ(success("stop_scan", {{"scanId", id}}), true);
    } else {
      // Completed with 100 of 200 files examined, as when files vanish after being counted. The
      // progress then stays at 50 and does not jump to 100.
      scanner::complete_scan(id);
    }
    // The clock moves before each call, so an estimate still being worked out from elapsed time
    // would show up.
    for (int call = 0; call < 2; ++call) {
      clock_->advance(std::chrono::seconds(30));
      const Json ended = status(id);
      EXPECT_EQ(ended["progress"], 50);
      EXPECT_EQ(ended["estimated_time_remaining"], nullptr);
    }
  }
}

TEST_F(HeldScan, DurationGrowsWhileRunningAndIsFixedOnceStopped) {
  const std::string id = success("start_scan", {{"scanType", "quick"}})["id"];
  clock_->advance(std::chrono::milliseconds(5'900));
  // Whole seconds only: 5.9 is cut to 5, not rounded to 6.
  EXPECT_EQ(results(id)["duration_seconds"], 5);
  EXPECT_EQ(results(id)["completed_at"], nullptr);
  clock_->advance(std::chrono::seconds(2));
  EXPECT_EQ(success("stop_scan", {{"scanId", id}}), true);
  clock_->advance(std::chrono::seconds(10));
  Json session = results(id);
  // The stop came after 5.9 + 2 = 7.9 seconds, which gives 7. The 10 seconds after it no longer
  // count.
  EXPECT_EQ(session["duration_seconds"], 7);
  EXPECT_EQ(session["status"], "stopped");
  // 05:06:07.25 plus 7.9 seconds is 05:06:15.15.
  EXPECT_EQ(session["completed_at"], "2026-03-04T05:06:15.150Z");
  EXPECT_EQ(status(id)["current_file"], nullptr);
}

TEST_F(HeldScan, AStopDuringCountingLeavesTheScanAsTheStopLeftIt) {
  TempFolder temp;
  write_file(temp.path() / "mimikatz.txt", "x");
  const std::string id =
      success("start_custom_scan", {{"targetPaths", {temp.path().string()}}})["id"];
  // stop_scan takes "any" for the current scan, whatever its id.
  EXPECT_EQ(success("stop_scan", {{"scanId", "any"}}), true);
  Json stopped = results(id);
  // Without this step a completed_at written again by the thread would have the same value, and
  // the last check could not notice it.
  clock_->advance(std::chrono::seconds(3));
  // The thread runs only now, after the stop. It must neither count mimikatz.txt, nor report it,
  // nor change the status.
  held_.run_next();
  Json after = results(id);
  EXPECT_EQ(after["status"], "stopped");
  EXPECT_EQ(after["total_files"], 0);
  EXPECT_EQ(after["scanned_files"], 0);
  EXPECT_EQ(after["threats"], Json::array());
  EXPECT_EQ(after["completed_at"], stopped["completed_at"]);
}

TEST_F(HeldScan, ACompletedScanCanStillBeMarkedStopped) {
  TempFolder temp;
  write_file(temp.path() / "a.txt", "x");
  const std::string id =
      success("start_custom_scan", {{"targetPaths", {temp.path().string()}}})["id"];
  // The held scan runs to its end inside this call, so its results can be read without polling.
  held_.run_next();
  Json done = results(id);
  EXPECT_EQ(done["status"], "completed");
  EXPECT_EQ(done["scanned_files"], 1);
  clock_->advance(std::chrono::seconds(4));
  EXPECT_EQ(success("stop_scan", {{"scanId", id}}), true);
  Json stopped = results(id);
  EXPECT_EQ(stopped["status"], "stopped");
  // The stop writes a new end time over the one from the completion, 4 seconds later.
  EXPECT_NE(stopped["completed_at"], done["completed_at"]);
  EXPECT_EQ(status(id)["estimated_time_remaining"], nullptr);
}

TEST_F(HeldScan, ANewScanReplacesTheRunningOneWhoseThreadThenRecordsNothing) {
  TempFolder temp;
  write_file(temp.path() / "trojan.txt", "x");
  const std::vector<std::string> target{temp.path().string()};
  const std::string first = success("start_custom_scan", {{"targetPaths", target}})["id"];
  // Starting again does not wait for the first scan: its session is replaced at once and its id is
  // no longer known, although its thread is still to run.
  const std::string second = success("start_custom_scan", {{"targetPaths", target}})["id"];
  ASSERT_NE(first, second);
  EXPECT_EQ(failure("get_scan_status", {{"scanId", first}}), "No active scan found");
  EXPECT_EQ(failure("get_scan_results", {{"scanId", first}}), "No scan results available");
  EXPECT_EQ(success("stop_scan", {{"scanId", first}}), false);

  // Both scans have the same target, so the first thread would find the same threat. It must see
  // that its id is no longer current and leave the second session alone.
  held_.run_next();  // the first scan's thread
  Json untouched = results(second);
  EXPECT_EQ(untouched["status"], "counting");
  EXPECT_EQ(untouched["scanned_files"], 0);
  EXPECT_EQ(untouched["threats"], Json::array());

  // The second thread is not disturbed by the first and completes normally with its one threat.
  held_.run_next();
  Json done = results(second);
  EXPECT_EQ(done["status"], "completed");
  EXPECT_EQ(done["threats"].size(), 1u);
}

TEST_F(ScannerCommands, AScanWhoseThreadCannotStartIsStoppedAndSaysSo) {
  // Throws the kind of error that std::thread throws when the system has no thread to give.
  scanner::set_scan_thread_starter([](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "no thread");
  });
  std::string text = failure("start_scan", {{"scanType", "quick"}});
  // Replaced before the checks, so the throwing starter does not reach a later test.
  scanner::set_scan_thread_starter(nullptr);
  EXPECT_EQ(text, "Failed to start scan thread: no thread: " +
                      std::make_error_code(std::errc::resource_unavailable_try_again).message());
  // The session was made before the thread was asked for, so it has to be closed as stopped;
  // otherwise it would stay in counting for good.
  Json progress = status("last");
  EXPECT_EQ(progress["status"], "stopped");
  EXPECT_EQ(progress["current_file"], nullptr);
  EXPECT_TRUE(results("last")["completed_at"].is_string());
  // A thread that never started must not stay in the count, or waiting for the scan threads would
  // not come to an end.
  EXPECT_EQ(scanner::running_scan_threads(), 0u);
}

TEST_F(ScannerCommands, AStopLandsWithinOneFileOfARunningScan) {
  TempFolder temp;
  // 20 folders of 150 files make 3000, enough for the scan to be still at work when the stop
  // arrives.
  for (int folder = 0; folder < 20; ++folder)
    for (int file = 0; file < 150; ++file)
      write_file(temp.path() / std::to_string(folder) / (std::to_string(file) + ".txt"), "x");
  const std::string id =
      success("start_custom_scan", {{"targetPaths", {temp.path().string()}}})["id"];
  // The limit keeps the test from hanging if no file is ever counted.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // A count above 0 shows that the counting pass is over and files are being examined.
  while (status(id)["scanned_files"] == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();

  EXPECT_EQ(success("stop_scan", {{"scanId", id}}), true);
  const std::uint64_t at_stop = results(id)["scanned_files"];
  // The thread must have ended before the counts are compared, or it could still add to them
  // afterwards.
  ASSERT_TRUE(scanner::wait_for_scan_threads(std::chrono::seconds(30)));
  Json after = results(id);
  EXPECT_EQ(after["status"], "stopped");
  // One more is allowed for the file that the thread had in hand when the stop came.
  EXPECT_LE(after["scanned_files"].get<std::uint64_t>(), at_stop + 1);
}

}  // namespace
}  // namespace hx::test
