// Integrity checks hash their targets under drive C: and compare them with the baseline: a change
// turns a check Modified and raises one alert, a deleted target turns it Missing, and the digests
// are those sha256sum gives.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "modules/tamper_detection/folder_manifest.h"
#include "modules/tamper_detection/tamper_store.h"
#include "platform/sha256.h"
#include "platform/tool_runner.h"
#include "support/child_process.h"
#include "support/reduced_rights.h"
#include "tamper_fixture.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;

// What sha256sum prints for `names`, run in `folder`.
std::string sha256sum_in(const fs::path& folder, const std::vector<std::string>& names) {
  // `env -C` runs sha256sum inside the folder, so each printed line holds the name as passed in,
  // not a full path. The `--` keeps a name that starts with a dash from being read as an option.
  std::vector<std::string> args{"-C", folder.string(), "sha256sum", "--"};
  args.insert(args.end(), names.begin(), names.end());
  auto out = platform::process_tool_runner().run({"env", args});
  EXPECT_TRUE(out && out->exit_code == 0);
  // A failed run is already recorded by the expectation above; the empty text then makes the
  // caller's comparison fail instead of dereferencing an empty result.
  return out ? out->stdout_text : "";
}

// Overwrites one byte in place and puts the size and modification time back as they were.
void change_one_byte(const fs::path& file) {
  // The times must be taken before the file is opened for writing, because the write itself moves
  // the modification time.
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  {
    // Opening with both in and out keeps the existing content, where out alone would empty the
    // file. The inner block closes the stream, so the byte is on file before the times are put
    // back; a later flush would move them again.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    f.put('#');
  }
  // utimensat takes the access time first and the modification time second. With size and times
  // unchanged, only a check that reads the content can notice the edit.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Adds a small drive C: to the base fixture, whose constructor has already reset the store and
// made the folder. Nothing here touches the store, so each test decides when the first baseline is
// taken.
class IntegrityChecks : public Tamper {
 protected:
  // The expectation on mkfifo is not an ASSERT because GoogleTest's fatal assertions return from
  // the function, which a constructor does not allow.
  IntegrityChecks() {
    write_file(boot_ini(), "[boot loader]\ntimeout=30\n");
    write_file(system32() / "kernel32.dll", "MZ kernel");
    write_file(system32() / "drivers" / "etc" / "hosts", "127.0.0.1 localhost\n");
    write_file(system32() / "a.b", "dots sort before slashes");
    write_file(system32() / "old.sys", "to be deleted");
    // The two links and the pipe must leave no trace in the folder's hash: the expected manifest
    // below lists the four regular files only. Following etc-link would bring in the machine's own
    // files, and opening a pipe without a writer would block.
    fs::create_symlink("/etc/passwd", system32() / "passwd-link");
    fs::create_directory_symlink("/etc", system32() / "etc-link");
    EXPECT_EQ(::mkfifo((system32() / "pipe").c_str(), 0600), 0);
  }

  fs::path boot_ini() const { return drive_c() / "boot.ini"; }
  fs::path system32() const { return drive_c() / "Windows" / "System32"; }

  // Points the process check at a name of this test's own that no process on the machine has,
  // and answers the name.
  std::string not_running_process() {
    const std::string name = "lsass-" + std::to_string(::getpid()) + "-absent.exe";
    check("critical-process-integrity");  // creates the store
    // The new name lives in the store, so it is lost at reset_tamper_store and this method has to
    // be called again after one.
    tamper_detection::tamper_store().with([&](tamper_detection::TamperState& state) {
      tamper_detection::find_check(state, "critical-process-integrity")->target_path = name;
    });
    return name;
  }

  // Alerts are listed oldest first, so raised[1] is the second one, while get_tamper_events puts
  // the newest at index 0.
  ipc::Json alerts() { return success("get_tamper_alerts"); }
};

TEST_F(IntegrityChecks, AFreshCaptureTakesEveryReadableTargetAndNamesTheOthers) {
  const std::string process = not_running_process();
  // Moves the clock off the fixture's 10:00:00, so that 10:00:07 in the results can only be the
  // time of the capture.
  clock_->advance(std::chrono::seconds(7));
  success("capture_system_baseline");

  // A sha256sum line begins with 64 hex digits, followed by the name, so the first 64 characters
  // are the file's digest.
  const std::string boot_line = sha256sum_in(drive_c(), {"boot.ini"});
  EXPECT_EQ(check("boot-config-integrity")["expected_hash"], boot_line.substr(0, 64));
  // A folder's expected hash is the SHA-256 of the text sha256sum prints for its files, with
  // relative paths, forward slashes and the paths in sorted order. Passing the names in another
  // order would give another digest.
  const std::string manifest =
      sha256sum_in(system32(), {"a.b", "drivers/etc/hosts", "kernel32.dll", "old.sys"});
  EXPECT_EQ(check("system32-integrity")["expected_hash"], platform::sha256_hex(manifest));
  for (const char* id : {"boot-config-integrity", "system32-integrity"}) {
    EXPECT_EQ(check(id)["status"], "Valid") << id;
    EXPECT_EQ(check(id)["last_check"], "2026-12-17T10:00:07Z") << id;
    EXPECT_TRUE(check(id)["read_failure"].is_null()) << id;
  }
  // A check that could not be read looks as if it had never run, with an empty hash, Unknown and
  // no time; only read_failure tells that it was tried and why it failed.
  const auto lsass = check("critical-process-integrity");
  EXPECT_EQ(lsass["expected_hash"], "");
  EXPECT_EQ(lsass["status"], "Unknown");
  EXPECT_TRUE(lsass["last_check"].is_null());
  EXPECT_EQ(lsass["read_failure"], process + " is not running");

  // One capture writes one event for all checks together, and the targets it could not read are
  // listed in that event's details.
  auto events = success("get_tamper_events");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event_type"], "BaselineUpdated");
  EXPECT_EQ(events[0]["description"], "System baseline captured successfully");
  // Comparing the dumped text pins the order of the members as well as their values. The time is
  // written with +00:00 here, while last_check above ends in Z.
  EXPECT_EQ(events[0]["details"].dump(),
            R"({"baseline_time":"2026-12-17T10:00:07+00:00","checks_updated":2,)"
            R"("not_captured":[{"check_id":"critical-process-integrity","target":")" +
                process + R"(","reason":")" + process + R"( is not running"}]})");
  EXPECT_EQ(success("get_tamper_detection_dashboard")["integrity_checks_passing"], 2);
  EXPECT_EQ(alerts(), ipc::Json::array());
}

TEST_F(IntegrityChecks, AnEditAfterTheCaptureIsModifiedAndACaptureAcceptsIt) {
  not_running_process();
  success("capture_system_baseline");
  write_file(boot_ini(), "[boot loader]\ntimeout=0\n");
  EXPECT_EQ(run("boot-config-integrity"), "Modified");
  ASSERT_EQ(alerts().size(), 1u);

  clock_->advance(std::chrono::seconds(2));
  success("capture_system_baseline");  // the change was legitimate
  const auto accepted = check("boot-config-integrity");
  EXPECT_EQ(accepted["status"], "Valid");
  // sha256sum runs after the edit, so equality shows that the capture took over the new content
  // and not the one first captured.
  EXPECT_EQ(accepted["expected_hash"], sha256sum_in(drive_c(), {"boot.ini"}).substr(0, 64));
  EXPECT_EQ(run("boot-config-integrity"), "Valid");

  write_file(boot_ini(), "[boot loader]\ntimeout=5\n");
  EXPECT_EQ(run("boot-config-integrity"), "Modified") << "a second change";
  // The alert of the first change stays in the list after the capture accepted it, so the second
  // change makes two.
  auto raised = alerts();
  ASSERT_EQ(raised.size(), 2u);
  EXPECT_EQ(raised[1]["detected_changes"], ipc::Json({"Modified: C:\\boot.ini"}));
}

TEST_F(IntegrityChecks, ATargetACaptureCannotReadKeepsItsHashAndStatusAndIsNamed) {
  // One way for a target to become unreadable: the check, the step that spoils its target, and the
  // reason expected both in the check's read_failure and in the event's not_captured list.
  struct Case {
    const char* check;
    std::function<void()> unreadable;
    const char* reason;
  };
  const Case cases[] = {
      {"boot-config-integrity", [this] { fs::remove(boot_ini()); }, "C:\\boot.ini does not exist"},
      {"boot-config-integrity",
       [this] {
         fs::remove(boot_ini());
         ASSERT_EQ(::mkfifo(boot_ini().c_str(), 0600), 0);
       },
       "C:\\boot.ini is not a file"},
      {"system32-integrity",
       [this] {
         fs::remove_all(system32());
         write_file(system32(), "a file where a folder was");
       },
       "C:\\Windows\\System32 is not a folder"},
  };
  // Each case rebuilds the store and drive C: from nothing, because the case before it left its
  // target deleted, turned into a pipe or replaced by a file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    tamper_detection::reset_tamper_store();
    fs::remove_all(drive_c());
    write_file(boot_ini(), "[boot loader]\ntimeout=30\n");
    write_file(system32() / "kernel32.dll", "MZ kernel");
    not_running_process();
    success("capture_system_baseline");
    const std::string hash = check(c.check)["expected_hash"];
    // Proves that a real digest was stored; with an empty one, the later comparison with the kept
    // hash would pass without showing anything.
    ASSERT_EQ(hash.size(), 64u);
    // The check is made Modified first, so that the status which survives the second capture
    // differs from both Valid and Unknown. Wrapping one side in std::string compares the
    // characters and not the pointers.
    change_one_byte(c.check == std::string("system32-integrity") ? system32() / "kernel32.dll"
                                                                 : boot_ini());
    EXPECT_EQ(run(c.check), "Modified");

    c.unreadable();
    clock_->advance(std::chrono::seconds(1));
    success("capture_system_baseline");
    const auto kept = check(c.check);
    EXPECT_EQ(kept["expected_hash"], hash);
    EXPECT_EQ(kept["status"], "Modified");
    EXPECT_EQ(kept["read_failure"], c.reason);
    const auto details = success("get_tamper_events", {{"limit", 1}})[0]["details"];
    // Of the three checks, the process and this case's target cannot be read, which leaves one
    // updated.
    EXPECT_EQ(details["checks_updated"], 1);
    const auto& gaps = details["not_captured"];
    // The list also names the absent process, so the case's own entry is searched for instead of
    // being expected at a fixed place.
    const bool named = std::ranges::any_of(gaps, [&](const ipc::Json& gap) {
      return gap["check_id"] == c.check && gap["reason"] == c.reason;
    });
    EXPECT_TRUE(named) << gaps.dump();
  }
}

TEST_F(IntegrityChecks, AFirstRunTakesTheBaselineAndSaysSo) {
  write_file(boot_ini(), "[boot loader]\ntimeout=1\n");
  clock_->advance(std::chrono::seconds(3));
  // A check with no expected hash stores the digest it has just computed and answers Valid, so a
  // first run cannot report a change made before it.
  EXPECT_EQ(run("boot-config-integrity"), "Valid");
  EXPECT_EQ(check("boot-config-integrity")["expected_hash"],
            sha256sum_in(drive_c(), {"boot.ini"}).substr(0, 64));
  auto events = success("get_tamper_events");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event_type"], "BaselineUpdated");
  EXPECT_EQ(events[0]["description"],
            "Baseline taken at the first check of Boot Configuration Integrity");
  EXPECT_EQ(events[0]["details"].dump(),
            R"({"baseline_time":"2026-12-17T10:00:03+00:00","checks_updated":1,)"
            R"("check_id":"boot-config-integrity"})");
  EXPECT_EQ(success("get_tamper_detection_dashboard")["system_baseline_valid"], false)
      << "one check's reference is not a system baseline";

  EXPECT_EQ(run("boot-config-integrity"), "Valid");
  EXPECT_EQ(success("get_tamper_events").size(), 1u) << "a later run takes none";
  write_file(boot_ini(), "[boot loader]\ntimeout=2\n");
  EXPECT_EQ(run("boot-config-integrity"), "Modified");
  EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(IntegrityChecks, AFileChangeRaisesOneAlertAndRestoringItMakesItValid) {
  // The first run and the capture each write a baseline event; both are counted in the three
  // events expected further down.
  run("boot-config-integrity");
  success("capture_system_baseline");
  // Must match the bytes the fixture wrote, because the check turns Valid again only on the same
  // digest.
  const std::string original = "[boot loader]\ntimeout=30\n";
  clock_->advance(std::chrono::seconds(1));

  change_one_byte(boot_ini());
  // Size and times are as before, so Modified here comes from the content. The alert belongs to
  // the change of status, which is why the second run adds none.
  EXPECT_EQ(run("boot-config-integrity"), "Modified");
  EXPECT_EQ(run("boot-config-integrity"), "Modified") << "staying Modified raises nothing new";
  auto raised = alerts();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0]["alert_type"], "IntegrityViolation");
  EXPECT_EQ(raised[0]["severity"], "High");
  EXPECT_EQ(raised[0]["description"],
            "Integrity check failed for Boot Configuration Integrity: Modified");
  EXPECT_EQ(raised[0]["affected_resource"], "C:\\boot.ini");
  EXPECT_EQ(raised[0]["detected_changes"], ipc::Json({"Modified: C:\\boot.ini"}));
  EXPECT_EQ(raised[0]["recommended_actions"],
            ipc::Json({"Investigate the change", "Restore the original from a trusted source",
                       "Capture a new baseline if the change is legitimate"}));
  EXPECT_EQ(raised[0]["resolved"], false);
  EXPECT_TRUE(raised[0]["resolved_at"].is_null());
  auto events = success("get_tamper_events");
  ASSERT_EQ(events.size(), 3u) << "first run's baseline, the capture, the alert";
  EXPECT_EQ(events[0]["event_type"], "TamperAlertCreated");
  EXPECT_EQ(events[0]["severity"], "Warning");
  EXPECT_EQ(events[0]["description"],
            "Tamper alert created: " + raised[0]["description"].get<std::string>());
  EXPECT_EQ(events[0]["details"].dump(),
            R"({"alert_id":")" + raised[0]["id"].get<std::string>() +
                R"(","alert_type":"IntegrityViolation","severity":"High"})");

  fs::remove(boot_ini());
  EXPECT_EQ(run("boot-config-integrity"), "Missing");
  raised = alerts();
  ASSERT_EQ(raised.size(), 2u) << "Modified to Missing is a new violation";
  EXPECT_EQ(raised[1]["detected_changes"], ipc::Json({"Missing: C:\\boot.ini"}));

  // Going back to Valid raises nothing and removes nothing: the two earlier alerts stay listed.
  write_file(boot_ini(), original);
  EXPECT_EQ(run("boot-config-integrity"), "Valid");
  EXPECT_EQ(alerts().size(), 2u);
}

TEST_F(IntegrityChecks, AFolderNamesEachChangedFile) {
  run("system32-integrity");
  success("capture_system_baseline");
  // One change of each kind: a file removed, a file added in a subfolder and a file edited in
  // place.
  fs::remove(system32() / "old.sys");
  write_file(system32() / "drivers" / "new.sys", "added");
  change_one_byte(system32() / "kernel32.dll");
  EXPECT_EQ(run("system32-integrity"), "Modified");
  auto raised = alerts();
  ASSERT_EQ(raised.size(), 1u);
  // The three changes share one alert and are sorted by path, not grouped by kind:
  // drivers\new.sys, kernel32.dll, old.sys. Paths are shown in their Windows form.
  EXPECT_EQ(raised[0]["detected_changes"],
            ipc::Json({"Added: C:\\Windows\\System32\\drivers\\new.sys",
                       "Modified: C:\\Windows\\System32\\kernel32.dll",
                       "Missing: C:\\Windows\\System32\\old.sys"}));
  success("capture_system_baseline");
  EXPECT_EQ(run("system32-integrity"), "Valid") << "a Modified check accepts a new baseline";
}

TEST_F(IntegrityChecks, AnEntryOfAnotherKindIsModifiedWithoutBeingOpened) {
  run("boot-config-integrity");
  run("system32-integrity");
  success("capture_system_baseline");
  fs::remove(boot_ini());
  ASSERT_EQ(::mkfifo(boot_ini().c_str(), 0600), 0);  // opening it to read would block
  EXPECT_EQ(run("boot-config-integrity"), "Modified");
  fs::remove(boot_ini());
  // The link leads to a readable regular file, so a check that followed it would also find content
  // to hash; the check must judge the link itself.
  fs::create_symlink(drive_c() / "Windows" / "System32" / "kernel32.dll", boot_ini());
  EXPECT_EQ(run("boot-config-integrity"), "Modified") << "a link is not followed";
  fs::remove_all(system32());
  write_file(system32(), "a file where a folder was");
  EXPECT_EQ(run("system32-integrity"), "Modified");
  // One alert for boot.ini and one for System32: swapping the pipe for a link left boot.ini
  // Modified, so that run added nothing.
  EXPECT_EQ(alerts().size(), 2u);
}

TEST_F(IntegrityChecks, UnknownIdsAndTargetsThatNameNothing) {
  // Ids are compared exactly, so a different case is an unknown check.
  EXPECT_EQ(failure("run_integrity_check", {{"checkId", "Boot-Config-Integrity"}}),
            "Integrity check Boot-Config-Integrity not found");
  fs::remove_all(drive_c());
  EXPECT_EQ(run("boot-config-integrity"), "Missing") << "no baseline: no alert, but not Valid";
  EXPECT_EQ(check("boot-config-integrity")["read_failure"], "C:\\boot.ini does not exist");
  // Here the folder standing for drive C: does not exist at all, and the target still reads as
  // Missing, with neither an alert nor a baseline event.
  platform::set_drive_c_folder(temp_.path() / "nowhere");
  EXPECT_EQ(run("system32-integrity"), "Missing");
  EXPECT_EQ(alerts(), ipc::Json::array());
  EXPECT_EQ(success("get_tamper_events"), ipc::Json::array());

  // The limit is inclusive: 4096 bytes pass the argument check and fail only at the lookup, while
  // 4097 are refused before it.
  const std::string at_limit(4096, 'i');
  EXPECT_EQ(failure("run_integrity_check", {{"checkId", at_limit}}),
            "Integrity check " + at_limit + " not found");
  EXPECT_EQ(failure("run_integrity_check", {{"checkId", at_limit + "i"}}),
            "invalid args `checkId` for command `run_integrity_check`: longer than 4096 bytes");
  EXPECT_EQ(failure("resolve_tamper_alert", {{"alertId", at_limit + "i"}}),
            "invalid args `alertId` for command `resolve_tamper_alert`: longer than 4096 bytes");
}

TEST_F(IntegrityChecks, AFileOrFolderThatMayNotBeReadIsAccessDenied) {
  using fs::perms;
  // Another user has to get through the temporary folder to the targets, so that the refusal comes
  // from the locked entry and not from a parent.
  fs::permissions(temp_.path(), perms::owner_all | perms::group_read | perms::group_exec |
                                    perms::others_read | perms::others_exec);
  // The cases lock a file deep in the folder, a subfolder that can then not be listed, and a
  // single-file target.
  struct Case {
    const char* check;
    fs::path locked;
  } cases[] = {{"system32-integrity", system32() / "drivers" / "etc" / "hosts"},
               {"system32-integrity", system32() / "drivers"},
               {"boot-config-integrity", boot_ini()}};
  for (const Case& c : cases) {
    const perms before = fs::status(c.locked).permissions();
    fs::permissions(c.locked, perms::none);
    std::string status;
    // Root can read files whatever their mode, so the check runs with reduced rights; its answer
    // comes back through the captured status, and the return value only tells whether the set-up
    // worked.
    const int set_up = run_unprivileged([&] {
      status = run(c.check);
      return 0;
    });
    // The mode is put back before the skip, which returns from the test, so that no entry stays
    // locked for the next case.
    fs::permissions(c.locked, before);
    if (set_up == kCannotSetUp) GTEST_SKIP() << "cannot act as another user here";
    EXPECT_EQ(status, "AccessDenied") << c.locked;
  }
}

// Many folders, so that several workers hash at once: the manifest is the same on any number.
TEST_F(IntegrityChecks, AWideFolderHashesAsSha256sumOnAnyNumberOfWorkers) {
  // Eight folders with six files each give 48 names, such as 0/sub/0.dll.
  const fs::path wide = drive_c() / "wide";
  std::vector<std::string> names;
  for (int a = 0; a < 8; ++a) {
    for (int f = 0; f < 6; ++f) {
      const std::string name = std::to_string(a) + "/sub/" + std::to_string(f) + ".dll";
      write_file(wide / name, "content of " + name);
      names.push_back(name);
    }
  }
  // sha256sum prints its lines in the order of its arguments, so the names are passed in the order
  // the manifest uses.
  std::ranges::sort(names);
  const std::string expected = sha256sum_in(wide, names);
  // One worker, fewer workers than the eight top folders, and more than them.
  for (const char* workers : {"1", "3", "16"}) {
    ::setenv("HALVORIX_WORKERS", workers, 1);
    auto manifest = tamper_detection::read_folder_manifest(wide);
    ASSERT_TRUE(manifest) << workers;
    EXPECT_EQ(tamper_detection::manifest_text(*manifest), expected) << workers;
  }
  ::unsetenv("HALVORIX_WORKERS");
}

TEST_F(IntegrityChecks, ACriticalProcessIsHashedFromItsOwnImage) {
  // A name of this test's own, so that no other program on the machine answers for it; it is
  // longer than the 15 bytes the system keeps of a process's name.
  const std::string name = "lsass-" + std::to_string(::getpid()) + ".exe";
  check("critical-process-integrity");  // creates the store
  tamper_detection::tamper_store().with([&](tamper_detection::TamperState& state) {
    tamper_detection::find_check(state, "critical-process-integrity")->target_path = name;
  });
  TempFolder programs;
  // A copy under the test's own name gives the process a known image file, whose digest can be
  // computed independently below.
  const fs::path sleep_copy = copy_of_program("/bin/sleep", programs.path(), name);
  EXPECT_EQ(run("critical-process-integrity"), "Missing") << "not running yet";
  {
    // The sleep of 300 seconds outlasts the block, and leaving the block ends the process. The
    // first run inside it takes the baseline and so answers Valid.
    ChildProcess lsass({{sleep_copy.string(), "300"}});
    EXPECT_EQ(run("critical-process-integrity"), "Valid");
    success("capture_system_baseline");
    std::ifstream in(sleep_copy, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(check("critical-process-integrity")["expected_hash"], platform::sha256_hex(image));
  }
  // Unlike the first Missing, this one comes with a baseline stored: the process is gone, and its
  // old digest does not make the check Valid.
  EXPECT_EQ(run("critical-process-integrity"), "Missing");
  TempFolder elsewhere;
  std::string upper = name;
  // toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A different program under the same name in capitals. Modified instead of Missing shows that
  // the process was found and its own image hashed.
  const fs::path other = copy_of_program("/usr/bin/tail", elsewhere.path(), upper);
  ChildProcess impostor({{other.string(), "-f", "/dev/null"}});
  EXPECT_EQ(run("critical-process-integrity"), "Modified") << "names match in either case";
}

}  // namespace
}  // namespace hx::test
