// quarantine_threats after real scans of real folders, with the quarantine folder in a temporary
// LOCALAPPDATA.

#include <sys/stat.h>

#include <map>

#include "scanner_fixture.h"
#include "support/temp_app_data.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using ipc::Json;

// Keeps the quarantine under "local" and the scanned files under "files", side by side in one
// temporary folder, so a scan of files_ never walks into the quarantine. A test writes files,
// calls scan(), then quarantine_all(), and checks both the disk and the statuses in the session.
// temp_ must stay declared before files_, which is built from its path.
class Quarantine : public ScannerCommands {
 protected:
  Quarantine() { env_.set("LOCALAPPDATA", (temp_.path() / "local").string()); }

  // Only names the folder. It exists once the command, or a test that writes into it, has made it,
  // and it does not follow a later change of LOCALAPPDATA.
  fs::path quarantine() const { return temp_.path() / "local" / "HalvorixSuite" / "quarantine"; }

  // Scans `target` to its end and answers the scan's id.
  std::string scan(const fs::path& target) {
    std::string id = success("start_custom_scan", {{"targetPaths", {target.string()}}})["id"];
    // Waiting for the end matters: a quarantine during the scan would see only the threats found
    // so far.
    EXPECT_EQ(poll_until_finished(harness_, id)["status"], "completed");
    return id;
  }

  // The keys are the paths as the reply shows them, and two threats with the same path would share
  // one entry.
  std::map<std::string, std::string> statuses(const std::string& scan_id) {
    std::map<std::string, std::string> out;
    const Json session = results(scan_id);
    for (const Json& t : session["threats"]) out[t["file_path"]] = t["status"];
    return out;
  }

  // Maps each file name to its content. The iterator throws when the folder does not exist, so
  // call this after the command has made it.
  std::map<std::string, std::string> quarantined_files() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(quarantine()))
      out[entry.path().filename().string()] = read_file(entry.path());
    return out;
  }

  // An empty id list means every detected threat of the current scan, not none.
  Json quarantine_all() { return success("quarantine_threats", {{"threatIds", Json::array()}}); }

  TempFolder temp_;
  ScopedEnv env_;
  fs::path files_ = temp_.path() / "files";
};

TEST_F(Quarantine, AllDetectedFilesMoveAndNoQuarantinedFileIsEverReplaced) {
  write_file(files_ / "a" / "mimikatz.txt", "one");
  write_file(files_ / "b" / "mimikatz.txt", "two");
  write_file(files_ / "c" / "trojan.txt", "three");
  write_file(files_ / "d" / "readme.txt", "innocent");
  // This file already holds the first name, so the two scanned mimikatz.txt files must become
  // "(2)" and "(3)".
  write_file(quarantine() / "mimikatz.txt.quarantined", "from an earlier scan");
  const std::string id = scan(files_);

  EXPECT_EQ(quarantine_all(), 3);
  auto moved = quarantined_files();
  ASSERT_EQ(moved.size(), 4u);
  EXPECT_EQ(moved["mimikatz.txt.quarantined"], "from an earlier scan");
  EXPECT_EQ(moved["trojan.txt.quarantined"], "three");
  // Which of the two files is met first depends on the order of the folder walk, so the contents
  // are compared as a set.
  std::set<std::string> clashing{moved["mimikatz.txt (2).quarantined"],
                                 moved["mimikatz.txt (3).quarantined"]};
  EXPECT_EQ(clashing, (std::set<std::string>{"one", "two"}));
  for (const char* gone : {"a/mimikatz.txt", "b/mimikatz.txt", "c/trojan.txt"})
    EXPECT_FALSE(fs::exists(files_ / gone)) << gone;
  EXPECT_TRUE(fs::exists(files_ / "d" / "readme.txt"));
  for (const auto& [path, status] : statuses(id)) EXPECT_EQ(status, "quarantined") << path;

  // The three threats are now "quarantined", so a second call finds nothing left to move.
  EXPECT_EQ(quarantine_all(), 0);
}

TEST_F(Quarantine, MovesAFileWhoseFolderNameIsNotValidText) {
  // The reply shows the path with a replacement character; the move must use the real name.
  const fs::path odd = files_ / "\xff";
  write_file(odd / "mimikatz.txt", "payload");
  // This folder's real name is the replacement character that the reply shows for the \xff folder.
  // A move that used the reply's text would look in here.
  write_file(files_ / "\xef\xbf\xbd" / "decoy.txt", "not a threat");
  const std::string id = scan(files_);
  ASSERT_EQ(statuses(id).size(), 1u);
  EXPECT_EQ(quarantine_all(), 1);
  EXPECT_FALSE(fs::exists(odd / "mimikatz.txt"));
  EXPECT_EQ(quarantined_files(),
            (std::map<std::string, std::string>{{"mimikatz.txt.quarantined", "payload"}}));
  EXPECT_EQ(read_file(files_ / "\xef\xbf\xbd" / "decoy.txt"), "not a threat");
}

TEST_F(Quarantine, OnlyTheChosenThreatsMoveAndUnknownIdsAreIgnored) {
  write_file(files_ / "mimikatz.txt", "one");
  write_file(files_ / "trojan.txt", "two");
  const std::string id = scan(files_);
  Json threats = results(id)["threats"];
  ASSERT_EQ(threats.size(), 2u);
  // The order of the threats is not fixed, so the path is taken from the same entry as the id.
  const std::string chosen = threats[0]["id"];
  const std::string chosen_path = threats[0]["file_path"];

  // The known id counts and the unknown one is passed over without an error. Choosing it again
  // gives 0, as it has already moved.
  EXPECT_EQ(success("quarantine_threats", {{"threatIds", {chosen, "no-such-id"}}}), 1);
  EXPECT_EQ(success("quarantine_threats", {{"threatIds", {chosen}}}), 0);
  // A list with only unknown ids moves nothing; it is not treated like the empty list.
  EXPECT_EQ(success("quarantine_threats", {{"threatIds", {"no-such-id"}}}), 0);
  for (const auto& [path, status] : statuses(id))
    EXPECT_EQ(status, path == chosen_path ? "quarantined" : "detected") << path;
}

TEST_F(Quarantine, FilesThatAreGoneOrCannotBeDeletedAreNotCounted) {
  write_file(files_ / "gone" / "trojan.txt", "x");
  write_file(files_ / "locked" / "mimikatz.txt", "stays");
  write_file(files_ / "free" / "payload.txt", "moves");
  const std::string id = scan(files_);
  // Removed after the scan, so the session still lists a threat whose file is missing.
  fs::remove(files_ / "gone" / "trojan.txt");
  // An immutable file can be neither renamed nor deleted, so its threat has to stay "detected" and
  // its content in place.
  ScopedImmutable locked(files_ / "locked" / "mimikatz.txt");
  if (!locked.active()) GTEST_SKIP() << "this file system cannot mark a file immutable";

  EXPECT_EQ(quarantine_all(), 1);
  EXPECT_EQ(read_file(files_ / "locked" / "mimikatz.txt"), "stays");
  EXPECT_EQ(quarantined_files()["payload.txt.quarantined"], "moves");
  auto status = statuses(id);
  EXPECT_EQ(status[(files_ / "gone" / "trojan.txt").string()], "detected");
  EXPECT_EQ(status[(files_ / "locked" / "mimikatz.txt").string()], "detected");
  EXPECT_EQ(status[(files_ / "free" / "payload.txt").string()], "quarantined");
}

// A link would stay a live link into the user's files: it is neither moved nor followed.
TEST_F(Quarantine, ALinkIsLeftInPlaceAndItsTargetAlone) {
  write_file(temp_.path() / "outside" / "innocent.txt", "not a threat");
  fs::create_directories(files_);
  // The link's own name matches a tool pattern, so the scan does report it. The refusal must come
  // from the quarantine step.
  fs::create_symlink(temp_.path() / "outside" / "innocent.txt", files_ / "trojan.txt");
  const std::string id = scan(files_);

  EXPECT_EQ(quarantine_all(), 0);
  EXPECT_TRUE(fs::is_symlink(files_ / "trojan.txt"));
  // symlink_status looks at the link itself. A plain exists() follows links and would miss a moved
  // link that no longer resolves.
  EXPECT_FALSE(fs::exists(fs::symlink_status(quarantine() / "trojan.txt.quarantined")));
  EXPECT_EQ(read_file(temp_.path() / "outside" / "innocent.txt"), "not a threat");
  EXPECT_EQ(statuses(id)[(files_ / "trojan.txt").string()], "detected");
}

TEST_F(Quarantine, AFolderSwappedForALinkAfterTheScanMovesNothing) {
  write_file(files_ / "dir" / "evil.pdf.exe", "found by the scan");
  write_file(temp_.path() / "elsewhere" / "evil.pdf.exe", "never scanned");
  const std::string id = scan(files_);
  fs::rename(files_ / "dir", files_ / "dir-before");
  // The recorded path still leads to a file of the same name, but through the link it is a
  // different one that no scan has seen.
  fs::create_directory_symlink(temp_.path() / "elsewhere", files_ / "dir");

  EXPECT_EQ(quarantine_all(), 0);
  EXPECT_EQ(read_file(temp_.path() / "elsewhere" / "evil.pdf.exe"), "never scanned");
  EXPECT_EQ(read_file(files_ / "dir-before" / "evil.pdf.exe"), "found by the scan");
  EXPECT_EQ(statuses(id)[(files_ / "dir" / "evil.pdf.exe").string()], "detected");
}

TEST_F(Quarantine, AQuarantinedFileCannotBeRunAndOnlyItsOwnerReachesIt) {
  write_file(files_ / "mimikatz.exe", "MZ");
  // Mode 06755 sets the setuid and setgid bits as well as execute, so the test shows that all of
  // these are dropped.
  ASSERT_EQ(::chmod((files_ / "mimikatz.exe").c_str(), 06755), 0);
  scan(files_);

  EXPECT_EQ(quarantine_all(), 1);
  struct stat folder {
  }, file{};
  ASSERT_EQ(::lstat(quarantine().c_str(), &folder), 0);
  ASSERT_EQ(::lstat((quarantine() / "mimikatz.exe.quarantined").c_str(), &file), 0);
  // The mask 07777 cuts off the file type and keeps the special bits, so a setuid bit left behind
  // would fail the comparison.
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
}

TEST_F(Quarantine, WithNoScanTheFolderIsStillMade) {
  // With no session there is nothing to move, yet the call succeeds with 0 and does not report
  // missing results.
  EXPECT_EQ(quarantine_all(), 0);
  EXPECT_TRUE(fs::is_directory(quarantine()));
}

TEST_F(Quarantine, AFolderThatCannotBeMadeFailsAndNothingMoves) {
  write_file(files_ / "mimikatz.txt", "x");
  const std::string id = scan(files_);
  // A plain file takes the place of the LOCALAPPDATA folder, so making a folder below it fails
  // with "Not a directory". It is set after the scan, because the variable is read when the
  // command runs.
  write_file(temp_.path() / "a-file", "");
  env_.set("LOCALAPPDATA", (temp_.path() / "a-file").string());

  EXPECT_EQ(failure("quarantine_threats", {{"threatIds", Json::array()}}),
            "Failed to create quarantine dir: Not a directory");
  EXPECT_TRUE(fs::exists(files_ / "mimikatz.txt"));
  EXPECT_EQ(statuses(id)[(files_ / "mimikatz.txt").string()], "detected");
}

TEST_F(Quarantine, AFileOnAnotherVolumeIsCopiedAndItsSourceDeleted) {
  struct stat temp {
  }, shm{};
  // A rename cannot cross file systems, and different st_dev values show that there are two. On a
  // single volume the copying path would not be reached, so the test is skipped.
  if (::stat(temp_.path().c_str(), &temp) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      temp.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second volume on this machine";
  TempFolder other_volume("/dev/shm");
  env_.set("LOCALAPPDATA", other_volume.path().string());
  write_file(files_ / "mimikatz.txt", "content");
  scan(files_);

  EXPECT_EQ(quarantine_all(), 1);
  EXPECT_FALSE(fs::exists(files_ / "mimikatz.txt"));
  // The path is spelled out because quarantine() still points into temp_.
  EXPECT_EQ(
      read_file(other_volume.path() / "HalvorixSuite" / "quarantine" / "mimikatz.txt.quarantined"),
      "content");
}

}  // namespace
}  // namespace hx::test
