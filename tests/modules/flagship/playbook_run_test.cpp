// Executing and previewing playbooks through the dispatcher, against real processes and files
// the tests made and the emulated firewall and registry.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/storage/database.h"
#include "flagship_fixture.h"
#include "modules/flagship/playbook_actions.h"
#include "modules/flagship/playbook_audit.h"
#include "support/child_process.h"
#include "support/text_pattern.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using ipc::Json;

// The key under which the emulated state holds the startup values. The tests seed and inspect it
// here, and the startup action has to look in the same place.
constexpr const char* kRunKey =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The argument object that executing and previewing share, so one target can be put to both
// commands.
Json run(const std::string& playbook, const std::string& target) {
  return {{"playbookId", playbook}, {"target", target}};
}

// A killed process may take a moment to go, so this polls up to 500 times, 10 ms apart, about five
// seconds in all, and then reports the state it finds.
bool ended(ChildProcess& child) {
  for (int i = 0; i < 500 && child.running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !child.running();
}

// A folder that does not exist gives an empty list, because the error code overload yields an end
// iterator instead of throwing; the quarantine folder may not be there yet. Directory order is
// unspecified, hence the sort.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// Named like a system process, but a copy in the test's own folder: an ordinary target.
TEST_F(FlagshipCommands, ProcessIsolationEndsAProcessTheTestStartedAndAuditsEveryAction) {
  TempFolder programs;
  const fs::path program = copy_of_program("/bin/sleep", programs.path(), "systemd-update");
  ChildProcess child({{program.string(), "300"}});
  ASSERT_TRUE(child.running());
  const std::string pid = std::to_string(child.pid());

  const Json execution = success("execute_playbook", run("pb-process-isolation", pid));
  EXPECT_TRUE(ended(child));
  ASSERT_EQ(execution["action_results"].size(), 3u);
  EXPECT_EQ(execution["action_results"][0],
            Json({{"action", "kill-process"},
                  {"success", true},
                  {"message", "SUCCESS: The process with PID " + pid + " has been terminated."}}));
  EXPECT_FALSE(execution["action_results"][1]["success"]);  // a PID is no absolute path
  // One failed action makes the whole execution unsuccessful, even though the kill itself worked.
  EXPECT_FALSE(execution["success"]);

  const Json trail = success("get_playbook_audit_trail");
  // The failed quarantine in the middle neither stops the action after it nor goes unrecorded: the
  // entries stand in the order of the playbook's actions, kill first and notify last.
  ASSERT_EQ(trail.size(), 3u);
  EXPECT_EQ(trail[2]["action"], "notify-operator");
  EXPECT_EQ(trail[2]["success"], true);
  EXPECT_EQ(trail[2]["detail"], "Action 'notify-operator' acknowledged (no-op handler)");
  EXPECT_EQ(trail[0]["playbook_id"], "pb-process-isolation");
  EXPECT_EQ(trail[0]["target"], pid);
}

TEST_F(FlagshipCommands, ThisProgramAndTheInitProcessAreRefusedAndNothingIsKilled) {
  ChildProcess bystander({{"sleep", "300"}});
  // This process, init, 0 and the parent. To POSIX kill() a 0 would mean the caller's whole
  // process group and not one process, so it must never get that far.
  for (const std::string& pid : {std::to_string(::getpid()), std::string("1"), std::string("0"),
                                 std::to_string(::getppid())}) {
    SCOPED_TRACE(pid);
    const Json execution = success("execute_playbook", run("pb-process-isolation", pid));
    const Json& kill = execution["action_results"][0];
    EXPECT_FALSE(kill["success"]);
    EXPECT_TRUE(kill["message"].get<std::string>().starts_with("Refused: ")) << kill;
    const Json preview =
        success("run_autonomous_response_dry_run", run("pb-process-isolation", pid));
    EXPECT_FALSE(preview["actions_preview"][0]["feasible"]);
  }
  EXPECT_TRUE(bystander.running());
  const Json trail = success("get_playbook_audit_trail");
  // Four targets with three actions each make 12 entries; the four dry runs in the same loop add
  // none.
  EXPECT_EQ(trail.size(), 12u);
  EXPECT_FALSE(trail[0]["success"]);
}

// Past 4,096 bytes as given, blanks included, a target or playbook id is refused by its reader:
// no tool runs, no file moves and the audit trail keeps nothing of it.
TEST_F(FlagshipCommands, ATargetPastTheLengthLimitIsRefusedByItsReader) {
  TempFolder programs;  // a system program run as root would be protected from the kill
  ChildProcess child({{copy_of_program("/bin/sleep", programs.path(), "sleep").string(), "300"}});
  const std::string pid = std::to_string(child.pid());
  // Fills up in front of the PID to exactly size bytes: for a four-digit PID and 4097 that is 4093
  // pad characters. The text still names the running child, so nothing but its length can be the
  // reason for a refusal.
  const auto padded = [&](std::size_t size, char pad) {
    return std::string(size - pid.size(), pad) + pid;
  };
  for (const char* command : {"execute_playbook", "run_autonomous_response_dry_run"}) {
    // 4097 is the first length past the limit. The blank-padded target would be short once
    // trimmed, so its refusal shows that the length is taken before trimming.
    for (const std::string& target : {padded(4097, '0'), padded(4097, ' '), padded(70000, '0')}) {
      EXPECT_EQ(failure(command, run("pb-process-isolation", target)),
                std::string("invalid args `target` for command `") + command +
                    "`: longer than 4096 bytes");
    }
    // The target is a valid PID here, which leaves the playbook id as the only thing to refuse.
    EXPECT_EQ(failure(command, run(std::string(4097, 'p'), pid)),
              std::string("invalid args `playbookId` for command `") + command +
                  "`: longer than 4096 bytes");
  }
  EXPECT_TRUE(child.running());
  EXPECT_EQ(success("get_playbook_audit_trail"), Json::array());

  // Exactly 4096 bytes is still accepted, and leading zeros do not change which process is meant,
  // so this run ends the child that the refused ones left alone.
  const Json within = success("execute_playbook", run("pb-process-isolation", padded(4096, '0')));
  EXPECT_EQ(within["action_results"][0]["success"], true);
  EXPECT_TRUE(ended(child));
  // The trail keeps the target with all its zeros. Comparing inside EXPECT_TRUE keeps a mismatch
  // from printing both long strings.
  EXPECT_TRUE(success("get_playbook_audit_trail")[0]["target"] == padded(4096, '0'));
}

TEST_F(FlagshipCommands, TheAuditTrailKeepsItsNewestTenThousandEntries) {
  // Writes to the trail directly, without running a playbook. Of targets 0 to 10004 the five
  // oldest, 0 to 4, must drop out, which leaves 10,000 entries from 5 to 10004, oldest first.
  for (int i = 0; i < 10005; ++i)
    flagship::new_playbook_audit_entry("pb-process-isolation", std::to_string(i), "notify-operator",
                                       true, "done");
  const Json trail = success("get_playbook_audit_trail");
  ASSERT_EQ(trail.size(), 10000u);
  EXPECT_EQ(trail.front()["target"], "5");
  EXPECT_EQ(trail.back()["target"], "10004");
}

TEST_F(FlagshipCommands, BlockIpAddsOneRuleForOneAddressAndRefusesEverythingWider) {
  ASSERT_TRUE(state().set_elevated(true));
  const Json execution =
      success("execute_playbook", run("pb-ip-block-quarantine", " 203.0.113.7 "));
  EXPECT_TRUE(execution["action_results"][0]["success"]) << execution;
  // The answer repeats the target as given, while the rule below is named after the address
  // without its blanks.
  EXPECT_EQ(execution["target"], " 203.0.113.7 ");
  const std::string rules = firewall_rules();
  EXPECT_NE(rules.find("Halvorix_Block_203.0.113.7"), std::string::npos) << rules;

  // Forms that cover more than one address, such as a keyword, a prefix, a range and a list, then
  // the loopback and unspecified addresses and names that are no address. The preview must agree
  // with the execution on each of them.
  for (const std::string target : {"any", "10.0.0.0/8", "10.0.0.1-10.0.0.9", "10.0.0.1,10.0.0.2",
                                   "127.0.0.1", "0.0.0.0", "localsubnet", "local-workstation"}) {
    SCOPED_TRACE(target);
    const Json refused = success("execute_playbook", run("pb-ip-block-quarantine", target));
    EXPECT_FALSE(refused["action_results"][0]["success"]);
    EXPECT_TRUE(
        refused["action_results"][0]["message"].get<std::string>().starts_with("Refused: "));
    const Json preview =
        success("run_autonomous_response_dry_run", run("pb-ip-block-quarantine", target));
    EXPECT_FALSE(preview["actions_preview"][0]["feasible"]);
  }
  // The whole listing is compared with the one taken after the single valid block, so a rule added
  // by any refused target would show.
  EXPECT_EQ(firewall_rules(), rules);
}

TEST_F(FlagshipCommands, QuarantineMovesAFileUnderATimeStampedNameAndKeepsTwoOfOneName) {
  TempFolder work;
  write_file(work.path() / "a" / "dropper.exe", "first");
  write_file(work.path() / "b" / "dropper.exe", "second");
  std::vector<std::string> messages;
  for (const char* folder : {"a", "b"}) {
    const Json execution =
        success("execute_playbook",
                run("pb-ip-block-quarantine", (work.path() / folder / "dropper.exe").string()));
    // Index 1 is the quarantine step. The block at index 0 gets the same target, a path that is no
    // address, and its result plays no part here.
    const Json& moved = execution["action_results"][1];
    EXPECT_TRUE(moved["success"]) << moved;
    messages.push_back(moved["message"]);
  }
  EXPECT_FALSE(fs::exists(work.path() / "a" / "dropper.exe"));
  EXPECT_FALSE(fs::exists(work.path() / "b" / "dropper.exe"));
  const auto names = files_in(quarantine());
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& name : names) {
    // The suffix is optional because it depends on timing: if both moves get the same stamp the
    // second name needs \" (2)\" to stay apart, and if the stamps differ neither has it.
    EXPECT_TRUE(test::matches_pattern(name, R"(\d{14}_dropper\.exe( \(2\))?\.quarantined)"))
        << name;
  }
  // Two names alone would not show that both files survived, so the contents are compared too,
  // sorted because the order of the names need not be that of the moves.
  std::vector<std::string> contents;
  for (const auto& name : names) contents.push_back(read_file(quarantine() / name));
  std::ranges::sort(contents);
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(messages[0].starts_with("Moved to " + quarantine().string() + "/")) << messages[0];
}

TEST_F(FlagshipCommands, QuarantineRefusesWhatItMustNotTakeAndLeavesItInPlace) {
  TempFolder work;
  write_file(work.path() / "payload.exe", "MZ");
  fs::create_directory(work.path() / "folder");
  fs::create_symlink(work.path() / "payload.exe", work.path() / "link");
  write_file(quarantine() / "earlier.quarantined", "old");
  write_file(core::database_path(), "database");
  // A folder, a symbolic link, a file already in quarantine and the program's own database. Each
  // exists, so the refusal cannot come from a missing file.
  const std::vector<fs::path> targets{work.path() / "folder", work.path() / "link",
                                      quarantine() / "earlier.quarantined", core::database_path()};
  for (const fs::path& target : targets) {
    SCOPED_TRACE(target);
    const Json result = success("execute_playbook", run("pb-ip-block-quarantine", target.string()));
    EXPECT_FALSE(result["action_results"][1]["success"]);
    EXPECT_TRUE(result["action_results"][1]["message"].get<std::string>().starts_with("Refused: "));
    // symlink_status looks at the link itself; plain exists would follow it and answer for the
    // payload instead.
    EXPECT_TRUE(fs::exists(fs::symlink_status(target)));
  }
  const Json relative = success("execute_playbook", run("pb-ip-block-quarantine", "payload.exe"));
  EXPECT_TRUE(relative["action_results"][1]["message"].get<std::string>().starts_with("Refused: "));
  // An absolute path with nothing behind it is an acceptable target that fails, so its message is
  // not one of the refusals.
  const std::string missing = (work.path() / "gone.exe").string();
  const Json gone = success("execute_playbook", run("pb-ip-block-quarantine", missing));
  EXPECT_EQ(gone["action_results"][1]["message"], "File not found: " + missing);
  // Only the file that was put there beforehand remains. The two checks after it show that neither
  // the link nor the file it points to was taken.
  EXPECT_EQ(files_in(quarantine()), std::vector<std::string>{"earlier.quarantined"});
  EXPECT_TRUE(fs::is_symlink(work.path() / "link"));
  EXPECT_EQ(read_file(work.path() / "payload.exe"), "MZ");
}

TEST_F(FlagshipCommands, AcrossVolumesTheFileIsCopiedThenDeleted) {
  struct stat here {
  }, shm{};
  // A rename cannot cross from one file system to another, so the copy path needs two real ones;
  // equal device numbers mean that /dev/shm is no second volume here.
  if (::stat(fs::temp_directory_path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second volume on this machine";
  TempFolder other_volume("/dev/shm");
  // Moves the quarantine folder to the other volume after the fixture has set it. quarantine()
  // still answers with the first folder, which is why the path is spelled out at the end.
  app_data_.env().set("LOCALAPPDATA", other_volume.path().string());
  TempFolder work;
  write_file(work.path() / "far.bin", "payload");
  const Json result = success("execute_playbook",
                              run("pb-ip-block-quarantine", (work.path() / "far.bin").string()));
  const std::string message = result["action_results"][1]["message"];
  EXPECT_TRUE(message.starts_with("Copied+deleted to " + other_volume.path().string())) << message;
  EXPECT_FALSE(fs::exists(work.path() / "far.bin"));
  EXPECT_EQ(files_in(other_volume.path() / "Halvorix" / "quarantine").size(), 1u);
}

TEST_F(FlagshipCommands, ACopyWhoseOriginalCannotBeDeletedIsAFailureAndTheCopyGoes) {
  TempFolder work;
  write_file(work.path() / "locked.exe", "locked");
  // Neither a rename nor a delete works on an immutable file, though it can still be read and
  // copied. Declared after work, so its destructor runs before the folder's.
  ScopedImmutable locked(work.path() / "locked.exe");
  if (!locked.active()) GTEST_SKIP() << "this file system cannot mark a file immutable";
  const Json result = success("execute_playbook",
                              run("pb-ip-block-quarantine", (work.path() / "locked.exe").string()));
  EXPECT_FALSE(result["action_results"][1]["success"]);
  EXPECT_TRUE(result["action_results"][1]["message"].get<std::string>().starts_with(
      "Failed to quarantine: "));
  // The original stays whole and the quarantine is empty: a copy left behind would have the file
  // in both places after a reported failure.
  EXPECT_EQ(read_file(work.path() / "locked.exe"), "locked");
  EXPECT_EQ(files_in(quarantine()), std::vector<std::string>{});
}

TEST_F(FlagshipCommands, DisabledAndUnknownPlaybooksFailAndAuditNothing) {
  // These fail as commands, with no action results, because the playbook is looked up and checked
  // before any action starts. Ids are matched with their case, as the upper-case one shows.
  EXPECT_EQ(failure("execute_playbook", run("pb-startup-hardening", "Updater")),
            "Playbook 'Startup Item Hardening' is disabled — enable it before executing");
  EXPECT_EQ(failure("execute_playbook", run("pb-unknown", "x")), "Unknown playbook: pb-unknown");
  EXPECT_EQ(failure("execute_playbook", run("PB-PROCESS-ISOLATION", "x")),
            "Unknown playbook: PB-PROCESS-ISOLATION");
  EXPECT_EQ(failure("run_autonomous_response_dry_run", run("nope", "x")), "Unknown playbook: nope");
  EXPECT_EQ(success("get_playbook_audit_trail"), Json::array());
}

TEST_F(FlagshipCommands, TheStartupDryRunFindsARunValueAndChangesNothing) {
  ASSERT_TRUE(state().update([](auto& d) {
    d["registry"][kRunKey]["Updater"] = {{"type", "REG_SZ"}, {"data", "C:\\upd.exe"}};
  }));
  // The state is taken after seeding and compared as a whole at the end, so any change a dry run
  // made would be noticed, not just one to the Run key.
  const auto before = state().read();
  struct Case {
    std::string target;
    bool feasible;
    std::string detail;
  };
  // Blanks around a name are dropped for the lookup and from the message. reg reads /va as the
  // switch for all values of a key, so it must not pass as a value name. An empty detail means
  // that the wording is not checked.
  const std::vector<Case> cases{
      {" Updater ", true, "Registry entry 'Updater' found — will be removed from Run key"},
      {"Missing", false, "Registry entry 'Missing' not found in startup"},
      {"/va", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Executing this playbook fails because it is disabled; previewing it works all the same.
    const Json preview =
        success("run_autonomous_response_dry_run", run("pb-startup-hardening", c.target));
    ASSERT_EQ(preview["actions_preview"].size(), 2u);
    EXPECT_EQ(preview["target"], c.target);
    EXPECT_EQ(preview["actions_preview"][0]["feasible"], c.feasible);
    if (!c.detail.empty()) {
      EXPECT_EQ(preview["actions_preview"][0]["detail"], c.detail);
    }
    EXPECT_EQ(preview["actions_preview"][1],
              Json({{"action", "notify-operator"},
                    {"feasible", true},
                    {"detail", "Action 'notify-operator' would be logged (advisory only)"}}));
  }
  EXPECT_EQ(state().read(), before);
  EXPECT_EQ(success("get_playbook_audit_trail"), Json::array());
}

// No playbook that removes startup items is enabled, so the action is driven on its own.
TEST_F(FlagshipCommands, RemovingARunValueKeepsWhatItHeldInTheMessage) {
  ASSERT_TRUE(state().update([](auto& d) {
    d["registry"][kRunKey]["Updater"] = {{"type", "REG_EXPAND_SZ"}, {"data", "%TEMP%\\upd.exe"}};
    d["registry"][kRunKey]["Other"] = {{"type", "REG_SZ"}, {"data", "C:\\other.exe"}};
  }));
  // The value was stored as Updater: registry names match without regard to case, and the message
  // repeats the spelling that was asked for.
  const auto removed = flagship::carry_out_action("disable-startup-item", "updater");
  EXPECT_TRUE(removed.success);
  // Type and data are quoted as stored, with %TEMP% not expanded, so the value could be entered
  // again from the message alone.
  EXPECT_EQ(removed.output,
            "The operation completed successfully. Removed value 'updater' (REG_EXPAND_SZ): "
            "%TEMP%\\upd.exe");
  const auto again = flagship::carry_out_action("disable-startup-item", "updater");
  EXPECT_FALSE(again.success);
  for (const std::string target : {"/va", "-va", ""}) {
    const auto refused = flagship::carry_out_action("disable-startup-item", target);
    EXPECT_FALSE(refused.success);
    EXPECT_TRUE(refused.output.starts_with("Refused: ")) << refused.output;
  }
  // Read back from the state, since messages alone would not show that the neighbouring value
  // outlived both the removal and the refused switches.
  const auto rest = state().read();
  ASSERT_TRUE(rest);
  EXPECT_TRUE((*rest)["registry"][kRunKey].contains("Other"));
  EXPECT_FALSE((*rest)["registry"][kRunKey].contains("Updater"));
}

TEST_F(FlagshipCommands, TheLocalWorkstationDryRunIsNotFeasible) {
  const Json preview = success("run_autonomous_response_dry_run",
                               run("pb-ip-block-quarantine", "local-workstation"));
  ASSERT_EQ(preview["actions_preview"].size(), 3u);
  EXPECT_FALSE(preview["actions_preview"][0]["feasible"]);
  // A relative path names no file the action may take, whatever the working folder holds.
  EXPECT_TRUE(preview["actions_preview"][1]["detail"].get<std::string>().starts_with("Refused: "));
  EXPECT_FALSE(preview["actions_preview"][1]["feasible"]);
  EXPECT_TRUE(preview["actions_preview"][2]["feasible"]);
  EXPECT_EQ(preview["estimated_impact"], "Medium operational impact; low containment latency.");
  // Two of the three actions are not feasible. The notify step is, yet the recommendation still
  // warns about the plan as a whole.
  EXPECT_EQ(preview["recommendation"],
            "Some actions cannot be completed — review details before executing.");
  const Json isolation =
      success("run_autonomous_response_dry_run", run("pb-process-isolation", "local-workstation"));
  EXPECT_FALSE(isolation["actions_preview"][0]["feasible"]);
}

TEST_F(FlagshipCommands, APreviewOfARunningProcessAndAnExistingFileIsFeasible) {
  TempFolder programs;
  ChildProcess child({{copy_of_program("/bin/sleep", programs.path(), "sleep").string(), "300"}});
  const std::string pid = std::to_string(child.pid());
  const Json preview = success("run_autonomous_response_dry_run", run("pb-process-isolation", pid));
  EXPECT_EQ(preview["actions_preview"][0]["detail"],
            "PID " + pid + " is running and can be terminated");
  EXPECT_TRUE(child.running());

  TempFolder work;
  write_file(work.path() / "x.bin", "12345");
  const std::string file = (work.path() / "x.bin").string();
  const Json file_preview =
      success("run_autonomous_response_dry_run", run("pb-process-isolation", file));
  // The number in brackets is the file's size in bytes, 5 for \"12345\". Only the quarantine step
  // is checked, as a path is no process id for the kill before it.
  EXPECT_EQ(file_preview["actions_preview"][1]["detail"],
            "File exists (5) — will be moved to quarantine");
  EXPECT_TRUE(fs::exists(file));
}

}  // namespace
}  // namespace hx::test
