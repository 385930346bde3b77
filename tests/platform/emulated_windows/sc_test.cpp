// `sc` answers create, description, failure, query, start, stop and delete in its own output and
// exit codes; changes need the administrator right.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/emulated_windows/tool_cases.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace hx::platform::emulated_windows {
// Declared by hand, and outside the unnamed namespace below: inside it, the name would belong to a
// different function with internal linkage and the link would fail.
std::unique_ptr<EmulatedTool> make_sc_tool();

namespace {

const std::string kName = "HalvorixService";

// The quotes are part of the stored path. The record has no pid, so it stands for a service that
// is installed but stopped.
StateDocument service_record(std::string bin_path = "\"/opt/other/program\" --service") {
  StateDocument service;
  service["display_name"] = "Halvorix Protection Service";
  service["bin_path"] = std::move(bin_path);
  service["start_type"] = "auto";
  return service;
}

// Replaces the whole record, so a set-up that adds a pid must call this first and write its own
// fields afterwards.
void installed(StateDocument& d) {
  test::elevated(d);
  d["services"][kName] = service_record();
}

// Field 22 of the stat line is the process's start time in clock ticks since boot. The name in
// field 2 may itself hold spaces or parentheses, so counting starts after the last ')': in "42 (a
// b) S 1 ..." the first read gives field 3, "S", and the twentieth gives field 22. For a process
// that has gone the line is empty and stoull throws.
std::uint64_t start_ticks_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;
  return std::stoull(field);
}

// The test process itself stands for a running service; it is never sent a signal here.
std::function<void(StateDocument&)> running_as(pid_t pid, bool stop_requested) {
  // Captures by value because the set-up runs after this function has returned. The start ticks
  // are read only then, so the process must still be alive when the state is updated. Pid and
  // start ticks together tell a process from a later one given the same pid.
  return [=](StateDocument& d) {
    installed(d);
    d["services"][kName]["pid"] = pid;
    d["services"][kName]["start_ticks"] = start_ticks_of(pid);
    d["services"][kName]["stop_requested"] = stop_requested;
  };
}

TEST(EmulatedSc, AnswersInItsOwnOutputAndExitCodes) {
  auto sc = make_sc_tool();
  const std::string bin = "binPath= \"/opt/halvorix/halvorix\" --service";
  const std::vector<std::string> create{"create", kName, bin,
                                        "DisplayName= Halvorix Protection Service", "start= auto"};
  // The exit codes are Windows error numbers: 5 access denied, 87 invalid parameter, 1053 no
  // response to the start, 1056 already running, 1060 no such service, 1062 not started, 1073
  // already exists. A row without a set-up runs without the administrator right, which is why
  // changes there end in 5 while a query still gets as far as 1060. A successful stop has no row
  // here, since the running rows carry this test's own pid.
  test::expect_tool_cases(
      *sc, {
               {create, "create-success.txt", 0, test::elevated},
               {create, "create-exists.txt", 1073, installed},
               {create, "create-access-denied.txt", 5},
               {{"create", kName, "start= auto"}, "create-no-binpath.txt", 87, test::elevated},
               {{"query", kName}, "query-missing.txt", 1060},
               {{"query", kName}, "query-stopped.txt", 0, installed},
               {{"QUERY", "halvorixservice"}, "query-stopped.txt", 0, installed},
               {{"query", kName}, "query-running.txt", 0, running_as(getpid(), false)},
               {{"query", kName}, "stop-pending.txt", 0, running_as(getpid(), true)},
               {{"description", kName, "text"}, "config2-success.txt", 0, installed},
               {{"description", kName, "text"}, "access-denied.txt", 5},
               {{"description", kName, "text"}, "open-missing.txt", 1060, test::elevated},
               {{"failure", kName, "reset= 86400", "actions= restart/60000"},
                "config2-success.txt",
                0,
                installed},
               {{"start", kName}, "start-no-response.txt", 1053, installed},
               {{"start", kName}, "start-running.txt", 1056, running_as(getpid(), false)},
               {{"start", kName}, "open-missing.txt", 1060, test::elevated},
               {{"start", kName}, "access-denied.txt", 5},
               {{"stop", kName}, "stop-not-started.txt", 1062, installed},
               {{"stop", kName}, "access-denied.txt", 5},
               {{"delete", kName}, "delete-success.txt", 0, installed},
               {{"delete", kName}, "open-missing.txt", 1060, test::elevated},
               {{"pause", kName}, "usage.txt", 1, installed},
               {{}, "usage.txt", 1},
           });
}

// All the commands share one state, unlike the rows of a table, so each sees what the ones before
// it wrote.
TEST(EmulatedSc, RecordsWhatItIsTold) {
  auto sc = make_sc_tool();
  test::TempFolder folder;
  EmulatedState state(state_file_in(folder.path()));
  ASSERT_TRUE(state.set_elevated(true));
  // Answers -1 when the tool gives no result at all, which matches none of the exit codes expected
  // below.
  auto run = [&](std::vector<std::string> args) {
    auto ran = sc->run({"sc", std::move(args)}, state);
    return ran ? ran->exit_code : -1;
  };
  // The path is given as an argument of its own after "binPath=", while the other options carry
  // their value after a space in the same argument. Both forms must be understood.
  EXPECT_EQ(run({"create", kName, "binPath=", "\"C:\\x\\y.exe\" --service", "DisplayName= Shown",
                 "start= auto"}),
            0);
  EXPECT_EQ(run({"description", kName, "Says what it does"}), 0);
  EXPECT_EQ(run({"failure", kName, "reset= 86400", "actions= restart/60000/restart/60000"}), 0);
  // Read before the delete below, while the record is still there. The reference to the service
  // points into this document. The reset period is expected as the text "86400", not as a number.
  auto document = state.read();
  ASSERT_TRUE(document);
  const auto& service = (*document)["services"][kName];
  EXPECT_EQ(service["bin_path"], "\"C:\\x\\y.exe\" --service");
  EXPECT_EQ(service["display_name"], "Shown");
  EXPECT_EQ(service["start_type"], "auto");
  EXPECT_EQ(service["description"], "Says what it does");
  EXPECT_EQ(service["failure_reset"], "86400");
  EXPECT_EQ(service["failure_actions"], "restart/60000/restart/60000");
  EXPECT_EQ(run({"delete", kName}), 0);
  EXPECT_EQ(run({"query", kName}), 1060);
}

TEST(EmulatedSc, StopSendsTheServiceProcessSigtermAndItStopsPending) {
  // A real child is needed because stop sends a real signal. It sleeps for 60 seconds, far longer
  // than the wait below, so it cannot pass the test by simply finishing.
  test::ChildProcess child({.argv = {"sleep", "60"}, .quiet = true});
  ASSERT_TRUE(child.running());
  auto sc = make_sc_tool();
  test::TempFolder folder;
  EmulatedState state(state_file_in(folder.path()));
  const pid_t pid = child.pid();
  // Signalling pid 0 would reach the test's whole process group, so the test ends here if there is
  // no real pid.
  ASSERT_NE(pid, 0);
  ASSERT_TRUE(state.update(running_as(pid, false)));
  auto stopped = sc->run({"sc", {"stop", kName}}, state);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->exit_code, 0);
  EXPECT_EQ(stopped->stdout_text, test::golden_output("sc", "stop-pending.txt"));
  // Waits at most 300 times 10 ms, about 3 seconds, and leaves as soon as the child has ended.
  for (int i = 0; i < 300 && child.running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(child.running());
  // The test itself changes nothing in the state after the stop, yet the answer must go from
  // pending to stopped now that the process is gone.
  auto queried = sc->run({"sc", {"query", kName}}, state);
  ASSERT_TRUE(queried);
  EXPECT_EQ(queried->stdout_text, test::golden_output("sc", "query-stopped.txt"));
}

TEST(EmulatedSc, ListsTheBuiltInAndInstalledServicesInNameOrder) {
  auto sc = make_sc_tool();
  const std::vector<std::string> all{"query", "type=", "service", "state=", "all"};
  test::expect_tool_cases(*sc, {
                                   {all, "list-all-fresh.txt"},
                                   {all, "list-all-wuauserv-stopped.txt", 0,
                                    [](StateDocument& d) {
                                      // Stops one built-in service and adds an installed one whose
                                      // name falls among the built-in names, so the list has to
                                      // merge both kinds. The added record has no start type, and
                                      // the session has no administrator right.
                                      d["service_states"]["wuauserv"] = "stopped";
                                      d["services"]["ArchiveBitsSync"] = {
                                          {"display_name", "Archive BITS Sync"},
                                          {"bin_path", "C:\\abs.exe"}};
                                    }},
                                   {{"query", "state=", "inactive"}, "list-inactive-fresh.txt"},
                                   {{"query", "state=", "paused"}, "list-bad-state.txt", 87},
                               });
}

}  // namespace
}  // namespace hx::platform::emulated_windows
