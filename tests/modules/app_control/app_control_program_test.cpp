// Application control through the real dispatcher, with wmic and PowerShell answered by the
// emulated Windows host from a state file of the test's own and processes the test starts.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ipc/registry.h"
#include "modules/app_control/app_control_commands.h"
#include "platform/emulated_windows/host.h"
#include "platform/file_digest.h"
#include "platform/linux/system_info_sources.h"
#include "platform/sha256.h"
#include "platform/windows_path.h"
#include "support/child_process.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace ew = platform::emulated_windows;
using ipc::Json;

// Sets up application control over an emulated host whose state file lies in a temporary folder.
// The tool runner, the drive C folder and the module's own state belong to the whole process, so
// the constructor sets them and the destructor puts them back. Tests using this fixture must
// therefore not run side by side in one process.
class AppControlProgram : public ::testing::Test {
 protected:
  AppControlProgram()
      : host_(std::make_shared<ew::EmulatedWindowsHost>(ew::state_file_in(state_folder_.path()))) {
    for (auto& tool : ew::builtin_tools()) host_->add(std::move(tool));
    platform::set_tool_runner(host_);
    platform::set_drive_c_folder(platform::drive_c_beside(ew::state_file_in(state_folder_.path())));
    // The module keeps its lists between tests of one process; a hash left over from an earlier
    // test would change the decisions here.
    app_control::reset_app_control();
    app_control::register_app_control_commands(registry_);
  }
  ~AppControlProgram() override {
    // Without this the process would keep this test's host, whose state file disappears with the
    // folder.
    platform::set_tool_runner(nullptr);
    platform::set_drive_c_folder({});
    app_control::reset_app_control();
  }

  // Lists `path` in the emulated signature table.
  void sign(const std::string& path, Json entry) {
    // The entry is moved into the document, so it must not be used after this. The update can
    // fail, and an assertion in a helper does not end the calling test.
    ASSERT_TRUE(host_->state().update(
        [&](ew::StateDocument& d) { d["authenticode"][path] = std::move(entry); }));
  }

  // Members are built in the order of declaration, and host_ takes its state file's path from this
  // folder, so the folder has to stay above it. For the same reason registry_ stands before
  // harness_, which refers to it.
  TempFolder state_folder_;
  TempFolder files_;
  std::shared_ptr<ew::EmulatedWindowsHost> host_;
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

TEST_F(AppControlProgram, FindsOddlyNamedFilesInTheSignatureTable) {
  // The signer reported is the common name alone, "Microsoft Windows"; the organisation after the
  // comma is left out.
  const Json microsoft = {{"status", 0},
                          {"subject", "CN=Microsoft Windows, O=Microsoft Corporation"},
                          {"thumbprint", "AB12"}};
  // Each name holds something PowerShell would act on if the path were pasted into a command:
  // straight or curly quotes, "$( )", ";" or the wildcards "[ ]" and "*". An unsigned or missing
  // answer would mean that the path did not arrive unchanged.
  for (const std::string name : {"it's.exe", "a’b.exe", "‘x’.exe", "$(calc).exe", "a;b.exe",
                                 "[ab].exe", "*.exe", "with  spaces .exe"}) {
    SCOPED_TRACE(name);
    const std::string path = (files_.path() / name).string();
    write_file(path, "MZ");
    sign(path, microsoft);
    const Json info = harness_.success("check_app_signature", {{"path", path}});
    EXPECT_EQ(info, Json({{"path", path},
                          {"is_signed", true},
                          {"signer", "Microsoft Windows"},
                          {"status", "Valid"},
                          {"thumbprint", "AB12"}}));
  }
}

TEST_F(AppControlProgram, ReportsUnsignedChangedAndMissingFiles) {
  const std::string unlisted = (files_.path() / "plain.exe").string();
  const std::string changed = (files_.path() / "changed.exe").string();
  write_file(unlisted, "MZ");
  write_file(changed, "MZ changed");
  // The table lists the file as signed but records the hash of "MZ", while the file holds "MZ
  // changed". The differing content must outweigh the listed status. The quoted common name
  // contains a comma, which must not cut the signer short.
  sign(changed, {{"status", 0},
                 {"subject", "CN=\"Microsoft Windows, Evil Ltd\""},
                 {"thumbprint", "CD"},
                 {"sha256", platform::sha256_hex("MZ")}});
  EXPECT_EQ(harness_.success("check_app_signature", {{"path", unlisted}})["status"], "NotSigned");
  const Json mismatch = harness_.success("check_app_signature", {{"path", changed}});
  EXPECT_EQ(mismatch["status"], "HashMismatch");
  EXPECT_EQ(mismatch["signer"], "Microsoft Windows, Evil Ltd");
  const std::string missing = (files_.path() / "gone.exe").string();
  // The two commands report the same missing file in different words, so neither text can stand in
  // for the other.
  EXPECT_EQ(harness_.failure("check_app_signature", {{"path", missing}}),
            "File not found: " + missing);
  EXPECT_EQ(harness_.failure("verify_application", {{"path", missing}}),
            "Cannot open file '" + missing + "': No such file or directory (os error 2)");
}

// Neither command judges what is not a regular file: a folder would be "NotSigned", a pipe or a
// device would hold the hash for ever.
TEST_F(AppControlProgram, ANonRegularFileIsRefusedAlikeByBothCommands) {
  // The folder and the pipe are named like programs, so that only the kind of file can be the
  // reason for the refusal.
  const std::string folder = (files_.path() / "folder.exe").string();
  const std::string fifo = (files_.path() / "pipe.exe").string();
  std::filesystem::create_directory(folder);
  // If the pipe were not created, the commands would report a missing file, and the test would
  // fail for the wrong reason.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {folder, fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    const std::string refusal = "Cannot open file '" + path + "': not a regular file";
    EXPECT_EQ(harness_.failure("verify_application", {{"path", path}}), refusal);
    EXPECT_EQ(harness_.failure("check_app_signature", {{"path", path}}), refusal);
  }
}

// A path or hash is read up to 4096 bytes; beyond, the argument error names the key.
TEST_F(AppControlProgram, PathsAndHashesAreReadUpTo4096Bytes) {
  // One byte over the limit, so a check that is off by one shows.
  const std::string over(4097, 'a');
  // Only the first pair is written out, because the element type is deduced from it and the braced
  // pairs follow. All their members are plain C strings, which is why the text below starts from a
  // std::string before anything is added.
  for (const auto& [command, key] : {std::pair{"check_app_signature", "path"},
                                     {"verify_application", "path"},
                                     {"add_to_allowlist", "hash"},
                                     {"add_to_denylist", "hash"}}) {
    EXPECT_EQ(harness_.failure(command, {{key, over}}), std::string("invalid args `") + key +
                                                            "` for command `" + command +
                                                            "`: longer than 4096 bytes");
  }
}

// The first file has no signature and is allowed for its place under Windows/System32 on the
// emulated drive C. The second is allowed for its signer. The third's signer begins with the same
// words, so comparing only the start, or cutting the name at the comma, would wrongly allow it.
TEST_F(AppControlProgram, JudgesBySignerAndByTheEmulatedDriveC) {
  // This has to be the same path the fixture registered as drive C, otherwise the system file is
  // just a file in some folder.
  const auto drive_c = platform::drive_c_beside(ew::state_file_in(state_folder_.path()));
  const std::string system = (drive_c / "Windows" / "System32" / "x.exe").string();
  const std::string signed_file = (files_.path() / "signed.exe").string();
  const std::string pretender = (files_.path() / "pretender.exe").string();
  write_file(system, "MZ system");
  write_file(signed_file, "MZ signed");
  write_file(pretender, "MZ pretender");
  sign(signed_file, {{"status", 0}, {"subject", "CN=Microsoft Windows"}});
  sign(pretender, {{"status", 0}, {"subject", "CN=\"Microsoft Windows, Evil Ltd\""}});
  const struct {
    std::string path;
    const char* decision;
  } cases[] = {{system, "allowed"}, {signed_file, "allowed"}, {pretender, "unknown"}};
  for (const auto& c : cases) {
    const Json verdict = harness_.success("verify_application", {{"path", c.path}});
    EXPECT_EQ(verdict["policy_decision"], c.decision) << c.path;
    EXPECT_EQ(verdict["hash"], *platform::sha256_file(c.path));
    // The verdict carries the key with a null value rather than leaving it out.
    EXPECT_TRUE(verdict["process_chain"].is_null());
  }
}

// Copies of one shell: WINWORD.EXE starts cmd.exe, which starts `a,b "c".exe`, all in a folder
// whose name holds a comma. The last prints its id and waits on a pipe until the test lets go.
class ShellChain {
 public:
  // Starts the chain and waits until its last shell has reported its id, so that all three
  // processes exist when the constructor returns. The comma in the folder and the quotes in the
  // last name test how the process list is split into fields.
  explicit ShellChain(const std::filesystem::path& root) : folder_(root / "x,y") {
    std::filesystem::create_directories(folder_);
    // Each shell is a real copy, so that the system reports the copy's own name and path for the
    // process.
    for (const char* name : {"WINWORD.EXE", "cmd.exe", "a,b \"c\".exe"})
      copy_of_program("/bin/sh", folder_, name);
    EXPECT_EQ(::mkfifo(fifo().c_str(), 0600), 0);
    // The "&" with "wait" keeps this shell alive as the parent. Without it a shell may replace
    // itself with its last command, and one link of the chain would vanish.
    write_file(folder_ / "s1", "\"$HX_DIR/cmd.exe\" \"$HX_DIR/s2\" & wait\n");
    // After C++ has read the escapes, the script holds \" around the c, which the shell turns into
    // plain quotes within its quoted path.
    write_file(folder_ / "s2", "\"$HX_DIR/a,b \\\"c\\\".exe\" \"$HX_DIR/s3\" & wait\n");
    // The shell prints its own process id and then blocks while opening the pipe, because nobody
    // has it open for writing yet.
    write_file(folder_ / "s3", "echo $$; read x < \"$HX_DIR/fifo\"\n");
    top_ = std::make_unique<ChildProcess>(
        ChildLaunch{{(folder_ / "WINWORD.EXE").string(), (folder_ / "s1").string()},
                    {{"HX_DIR", folder_.string()}},
                    std::nullopt,
                    true});
    // The last shell inherits its output from the first, so its id can be read from the top
    // process. If no line comes in 20 seconds, leaf_ stays 0.
    const auto line = top_->read_line(std::chrono::seconds(20));
    if (line) leaf_ = static_cast<std::uint32_t>(std::stoul(*line));
  }
  ~ShellChain() {
    // Opening the pipe's other end ends the last shell's wait, and with it the chain.
    const int end = ::open(fifo().c_str(), O_WRONLY | O_NONBLOCK);
    // The open does not block: it fails at once when no shell is reading, so a chain that never
    // came up cannot hang the destructor. Closing straight away gives the reader an end of file;
    // each waiting parent then ends after its child.
    if (end >= 0) ::close(end);
  }

  const std::filesystem::path& folder() const { return folder_; }
  std::uint32_t top() const { return static_cast<std::uint32_t>(top_->pid()); }
  // Zero means that the chain did not start, and the test has to check for it before using the id.
  std::uint32_t leaf() const { return leaf_; }

 private:
  std::filesystem::path fifo() const { return folder_ / "fifo"; }

  std::filesystem::path folder_;
  std::unique_ptr<ChildProcess> top_;
  std::uint32_t leaf_ = 0;
};

TEST_F(AppControlProgram, WalksAChainTheTestStarted) {
  ShellChain started(files_.path());
  // Zero is refused as an invalid id, so going on would only hide that the shells never started.
  ASSERT_NE(started.leaf(), 0u);
  const Json chain = harness_.success("get_process_chain", {{"pid", started.leaf()}});
  // Three shells and the test process make four. Whatever started the test may add more, so the
  // upper end is left open.
  ASSERT_GE(chain["chain"].size(), 4u) << chain.dump();
  EXPECT_EQ(chain["target_pid"], started.leaf());
  // The chain runs from the asked process upwards: the last shell has depth 0 and WINWORD.EXE
  // depth 2.
  const char* names[] = {"a,b \"c\".exe", "cmd.exe", "WINWORD.EXE"};
  for (std::uint32_t depth = 0; depth < 3; ++depth) {
    const Json& node = chain["chain"][depth];
    EXPECT_EQ(node["name"], names[depth]);
    EXPECT_EQ(node["path"], (started.folder() / names[depth]).string());
    EXPECT_EQ(node["depth"], depth);
  }
  EXPECT_EQ(chain["chain"][0]["pid"], started.leaf());
  // The ids of the middle shell are not known to the test, so it is checked through its child's
  // parent id.
  EXPECT_EQ(chain["chain"][1]["pid"], chain["chain"][0]["parent_pid"]);
  EXPECT_EQ(chain["chain"][2]["pid"], started.top());
  EXPECT_EQ(chain["chain"][2]["parent_pid"], static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(chain["chain"][3]["pid"], static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(chain["suspicious"], true);
  // The reason writes the parent in lower case, while the chain's own entry keeps "WINWORD.EXE" as
  // it is on disk.
  EXPECT_EQ(chain["reason"],
            "cmd.exe spawned by winword.exe (potential living-off-the-land attack)");
  EXPECT_EQ(harness_.failure("get_process_chain", {{"pid", 0}}), "Invalid PID");
}

// A copy of `sleep` that no other program shares a hash with.
std::filesystem::path unique_program(const std::filesystem::path& folder) {
  const auto copy = copy_of_program("/bin/sleep", folder, "hx-probe");
  // Bytes after the end of a program file do not keep it from running but do change its hash. The
  // temporary stream is closed at the end of this statement, which matters because Linux refuses
  // to start a file that is still open for writing.
  std::ofstream(copy, std::ios::app) << "unique tail " << ::getpid() << folder.string();
  return copy;
}

// Counts the processes from /proc directly, as a reference that does not pass through the emulated
// wmic.
std::size_t processes_in_proc() {
  return platform::linux_sources::read_processes("/proc").size();
}

TEST_F(AppControlProgram, CountsRunningProcessesByTheCurrentPolicy) {
  const auto program = unique_program(files_.path());
  std::vector<std::unique_ptr<ChildProcess>> probes;
  // Three processes of one file show that the status counts processes and not distinct programs.
  for (int i = 0; i < 3; ++i)
    probes.push_back(std::make_unique<ChildProcess>(ChildLaunch{{program.string(), "300"}}));
  const std::string hash = *platform::sha256_file(program);
  const Json verdict = harness_.success("verify_application", {{"path", program.string()}});
  EXPECT_EQ(verdict["policy_decision"], "unknown");

  // Processes come and go while the status is taken, so it is held between a count before and one
  // after, with 8 to spare on either side. The 8 is added to the total instead of taken from the
  // smaller count, because unsigned numbers would wrap below zero.
  const std::size_t before = processes_in_proc();
  const Json fresh = harness_.success("get_app_control_status");
  const std::size_t after = processes_in_proc();
  const auto total = fresh["total_processes"].get<std::size_t>();
  EXPECT_GE(total + 8, std::min(before, after));
  EXPECT_LE(total, std::max(before, after) + 8);
  EXPECT_EQ(fresh["verified"], 0);
  EXPECT_EQ(fresh["blocked"], 0);
  // With both lists empty, every process counted is undecided.
  EXPECT_EQ(fresh["unknown"].get<std::size_t>(), total);
  // The three probes are not in the signature table. Other unsigned processes may be running too,
  // so this is only a lower bound.
  EXPECT_GE(fresh["unsigned"].get<std::size_t>(), 3u);

  // The hash is added in capitals and must come back in lower case, or it would never match the
  // computed one. The cast to unsigned char is needed because toupper is undefined for negative
  // values.
  std::string upper = hash;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(harness_.success("add_to_allowlist", {{"hash", upper}}).is_null());
  const Json allowed = harness_.success("get_app_control_status");
  // Exactly three, which holds only because the probe's hash is shared with no other program.
  EXPECT_EQ(allowed["verified"], 3);
  EXPECT_EQ(allowed["blocked"], 0);
  EXPECT_EQ(allowed["policy"]["allowlist_hashes"], Json::array({hash}));

  // The same hash was allowed just before, and the denial has to win: the three running probes
  // move from verified to blocked without being restarted.
  EXPECT_TRUE(harness_.success("add_to_denylist", {{"hash", hash}}).is_null());
  const Json blocked = harness_.success("get_app_control_status");
  EXPECT_EQ(blocked["verified"], 0);
  EXPECT_EQ(blocked["blocked"], 3);
  EXPECT_EQ(blocked["policy"]["denylist_hashes"], Json::array({hash}));
  EXPECT_TRUE(blocked["last_scan"].get<std::string>().ends_with("+00:00"));
  // A text that is no SHA-256 hash is refused, and the message repeats it as given.
  EXPECT_EQ(harness_.failure("add_to_denylist", {{"hash", "0x12"}}), "Invalid SHA-256 hash: 0x12");
}

// A wmic that does not start must not turn into a failure: the status succeeds with every count at
// zero. The chain is empty even for the test's own live id, so it too depends on wmic's process
// list.
TEST_F(AppControlProgram, AWmicThatCannotStartCountsNothing) {
  ASSERT_TRUE(host_->state().set_unstartable("wmic", true));
  const Json status = harness_.success("get_app_control_status");
  for (const char* count : {"total_processes", "verified", "unknown", "blocked", "unsigned"})
    EXPECT_EQ(status[count], 0) << count;
  const Json chain = harness_.success("get_process_chain", {{"pid", ::getpid()}});
  EXPECT_TRUE(chain["chain"].empty());
}

}  // namespace
}  // namespace hx::test
