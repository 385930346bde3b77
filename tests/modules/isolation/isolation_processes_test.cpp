// Isolated-process records, the event list and the dashboard; that nothing outlives the process or
// reaches the disk; and that no real process is ever touched, whatever name is given.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "isolation_fixture.h"
#include "modules/isolation/containers.h"
#include "modules/isolation/isolated_processes.h"
#include "modules/isolation/isolation_overview.h"
#include "modules/isolation/record_lifecycle.h"
#include "modules/isolation/sandboxes.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using ipc::Json;
using namespace std::chrono_literals;

// Drives isolated-process records, the event list and the dashboard through the fixture's
// dispatcher and compares the JSON that comes back. Each test starts with an emptied store and a
// clock that moves only on advance, so times and order can be checked exactly. The test of the
// caps fills the store by calling the module's functions directly, then reads the same store
// through commands. The last test photographs real processes through /proc before and after a run
// of commands and expects equal pictures. The helper here writes both id keys, with null for the
// one not used.
Json isolate(const std::string& name, Json sandbox, Json container) {
  return {{"processName", name},
          {"sandboxId", std::move(sandbox)},
          {"containerId", std::move(container)}};
}

TEST_F(Isolation, AnIsolatedProcessIsARecordWhoseLevelComesFromItsSandboxOrContainer) {
  const std::string strict = new_sandbox("s", "file-analysis");
  const std::string basic = new_sandbox("b", "development");
  const std::string container = new_container();
  struct Case {
    Json args;
    std::string level;
  };
  // An unknown id is not refused: an unknown sandbox falls back to Basic and an unknown container
  // to Standard. Those two rows also leave the other key out, while the rest pass it as null, so
  // both forms of "not given" are covered.
  const std::vector<Case> cases = {
      {isolate("a", strict, nullptr), "Strict"},
      {isolate("b", basic, nullptr), "Basic"},
      {{{"processName", "c"}, {"sandboxId", "no-such-sandbox"}}, "Basic"},
      {isolate("d", nullptr, container), "Standard"},
      {{{"processName", "e"}, {"containerId", "no-such-container"}}, "Standard"},
  };
  // Creating two sandboxes and a container has already recorded three events, so the event of case
  // i is looked up at index 3 + i.
  const std::size_t events_before = success("get_isolation_events").size();
  std::vector<std::string> ids;
  for (const auto& c : cases) ids.push_back(success("isolate_process", c.args).get<std::string>());

  const Json processes = success("get_running_processes");
  ASSERT_EQ(processes.size(), cases.size());
  const Json events = success("get_isolation_events");
  ASSERT_EQ(events.size(), events_before + cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].args.dump());
    const Json& record = processes[i];
    EXPECT_EQ(record["id"], ids[i]);
    // The record never takes on a real process id; the id a caller works with is the string
    // returned by the command.
    EXPECT_EQ(record["process_id"], 0);
    EXPECT_EQ(record["name"], cases[i].args["processName"]);
    // A key missing from the arguments reads as null here, so an omitted id and an explicit null
    // are both expected as null. An unknown id is expected back just as it was given.
    EXPECT_EQ(record["sandbox_id"], cases[i].args.value("sandboxId", Json()));
    EXPECT_EQ(record["container_id"], cases[i].args.value("containerId", Json()));
    EXPECT_EQ(record["isolation_level"], cases[i].level);
    EXPECT_EQ(record["started_at"], kIsolationStart);
    EXPECT_EQ(record["status"], "Running");
    // Comparing the dumped text also pins the key order and the written form of the numbers, such
    // as 0.0 for the processor share.
    EXPECT_EQ(record["resource_usage"].dump(),
              R"({"cpu_percent":0.0,"memory_mb":0,"disk_mb":0,"network_bytes":0})");
    // Equal times keep their recording order: the newest first means the last recorded last.
    const Json& event = events[events_before + i];
    EXPECT_EQ(event["event_type"], "ProcessIsolated");
    EXPECT_EQ(event["process_id"], ids[i]);
    EXPECT_EQ(event["sandbox_id"], record["sandbox_id"]);
    EXPECT_EQ(event["container_id"], record["container_id"]);
    EXPECT_EQ(event["description"], "Process '" + record["name"].get<std::string>() + "' isolated");
    EXPECT_EQ(event["details"], Json({{"isolation_level", cases[i].level}}));
  }
  // The link runs one way: a process record names its sandbox or container, but their own process
  // lists stay empty.
  for (const auto& sandbox : success("get_sandboxes"))
    EXPECT_EQ(sandbox["processes"], Json::array());
  EXPECT_EQ(success("get_containers")[0]["processes"], Json::array());
}

TEST_F(Isolation, EventsComeNewestFirstUpToTheLimit) {
  // 105 containers give 105 events, five more than the default limit of 100. The second between
  // them gives each event its own time; with equal times the list would fall back to recording
  // order.
  for (int i = 0; i < 105; ++i) {
    new_container("c" + std::to_string(i));
    clock_->advance(1s);
  }
  // Each row holds the arguments, then the container named by the first and by the last event.
  // With no limit or a null one, 100 events run from c104 down to c5; a limit of 3 ends at c102; a
  // limit of 1000 exceeds the 105 there are and reaches c0.
  const std::vector<std::pair<Json, std::vector<std::string>>> cases = {
      {Json::object(), {"c104", "c5"}},    {{{"limit", nullptr}}, {"c104", "c5"}},
      {{{"limit", 1}}, {"c104", "c104"}},  {{{"limit", 3}}, {"c104", "c102"}},
      {{{"limit", 1000}}, {"c104", "c0"}},
  };
  for (const auto& [args, ends] : cases) {
    SCOPED_TRACE(args.dump());
    const Json events = success("get_isolation_events", args);
    // Stops the test here if the list is empty, because front and back may not be called on an
    // empty array.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["description"],
              "Container '" + ends[0] + "' created with profile 'Web Browsing'");
    EXPECT_EQ(events.back()["description"],
              "Container '" + ends[1] + "' created with profile 'Web Browsing'");
  }
  // Zero is a valid limit that asks for nothing, unlike the negative number below, which is an
  // argument error.
  EXPECT_EQ(success("get_isolation_events", {{"limit", 0}}), Json::array());
  EXPECT_EQ(success("get_isolation_events").size(), 100u);
  // A negative number, a fraction, a number in quotes and a boolean are all refused. Only the
  // start of the message is compared, so the wording after the colon is left open.
  for (const Json& limit : {Json(-1), Json(1.5), Json("3"), Json(true)}) {
    SCOPED_TRACE(limit.dump());
    EXPECT_TRUE(failure("get_isolation_events", {{"limit", limit}})
                    .starts_with("invalid args `limit` for command `get_isolation_events`: "));
  }
}

// Each kind of record is kept up to its newest 10,000: a sandbox or container that went is no
// longer found, and a limit above the cap answers the cap. Made and read by the commands' bodies,
// so that 30,000 records are not written as JSON.
TEST_F(Isolation, EachListKeepsItsNewest10000Records) {
  // Three more than the cap, so the records numbered 0, 1 and 2 drop out and number 3 becomes the
  // oldest one kept.
  constexpr int kMade = 10'003;
  std::vector<std::string> sandboxes, containers;
  for (int i = 0; i < kMade; ++i) {
    const std::string n = std::to_string(i);
    sandboxes.push_back(isolation::create_sandbox("b" + n, "web-browsing").value());
    containers.push_back(isolation::create_container("c" + n, "nginx", "web-browsing").value());
    // The newest container is used, so its record is still in the store when the process is added.
    // The assertion ends the test at the first refusal rather than running on through thousands of
    // rounds.
    ASSERT_TRUE(isolation::isolate_process("p" + n, std::nullopt, containers.back()));
    // One millisecond separates the rounds; the three events inside a round share the same time.
    clock_->advance(1ms);
  }
  const auto processes = isolation::get_running_processes();
  ASSERT_EQ(processes.size(), 10'000u);
  EXPECT_EQ(processes.front().name, "p3");
  EXPECT_EQ(processes.back().name, "p10002");
  const auto kept_sandboxes = isolation::list_records<isolation::Sandbox>();
  const auto kept_containers = isolation::list_records<isolation::Container>();
  ASSERT_EQ(kept_sandboxes.size(), 10'000u);
  ASSERT_EQ(kept_containers.size(), 10'000u);
  EXPECT_EQ(kept_sandboxes.front().name, "b3");
  EXPECT_EQ(kept_containers.back().name, "c10002");
  // The rounds record 30,009 events. Rounds 10002 down to 6670 are 3,333 rounds and give 9,999
  // events, which leaves room for one more: the process event that closed round 6669. The front is
  // the sandbox event because it was recorded first in the newest round.
  const auto events = isolation::get_isolation_events(1'000'000);
  ASSERT_EQ(events.size(), 10'000u);
  // Three events a round, a round's in the order recorded: of round 6669 only the last is kept.
  EXPECT_EQ(events.front().description, "Sandbox 'b10002' created with profile 'Web Browsing'");
  EXPECT_EQ(events.back().description, "Process 'p6669' isolated");

  // Index 2 is the last record dropped and index 3 the oldest one kept, so these calls test both
  // sides of the cap.
  EXPECT_EQ(failure("start_sandbox", {{"sandboxId", sandboxes[2]}}),
            "Sandbox " + sandboxes[2] + " not found");
  EXPECT_EQ(failure("start_container", {{"containerId", containers[2]}}),
            "Container " + containers[2] + " not found");
  success("start_sandbox", {{"sandboxId", sandboxes[3]}});
  success("start_container", {{"containerId", containers.back()}});
  // The two starts above added two events, yet the count stays at the cap, so older events made
  // way for them.
  EXPECT_EQ(success("get_isolation_events", {{"limit", 1'000'000}}).size(), 10'000u);
  EXPECT_EQ(success("get_isolation_dashboard").dump(),
            R"({"total_sandboxes":10000,"running_sandboxes":1,"total_containers":10000,)"
            R"("running_containers":1,"isolated_processes":10000,"total_profiles":3,)"
            R"("recent_events":10,"security_violations":0})");
}

TEST_F(Isolation, TheDashboardCountsTheListsInItsKeyOrder) {
  // An empty store still counts three profiles, since those are built in. The comparison as text
  // is what checks the order of the keys.
  EXPECT_EQ(success("get_isolation_dashboard").dump(),
            R"({"total_sandboxes":0,"running_sandboxes":0,"total_containers":0,)"
            R"("running_containers":0,"isolated_processes":0,"total_profiles":3,)"
            R"("recent_events":0,"security_violations":0})");
  const std::string a = new_sandbox();
  new_sandbox();
  const std::string c = new_container();
  success("start_sandbox", {{"sandboxId", a}});
  success("start_container", {{"containerId", c}});
  success("isolate_process", isolate("p", a, nullptr));
  // Six events so far: two sandboxes and one container created, one start of each kind, and one
  // process isolated.
  EXPECT_EQ(success("get_isolation_dashboard").dump(),
            R"({"total_sandboxes":2,"running_sandboxes":1,"total_containers":1,)"
            R"("running_containers":1,"isolated_processes":1,"total_profiles":3,)"
            R"("recent_events":6,"security_violations":0})");
  // Six more creations bring the events to twelve, but recent_events stops at 10, while
  // total_sandboxes goes on to the full eight.
  for (int i = 0; i < 6; ++i) new_sandbox();
  const Json dashboard = success("get_isolation_dashboard");
  EXPECT_EQ(dashboard["recent_events"], 10);
  EXPECT_EQ(dashboard["total_sandboxes"], success("get_sandboxes").size());
  EXPECT_EQ(dashboard["security_violations"], 0);
}

TEST_F(Isolation, ARestartForgetsEveryRecordAndNothingReachesTheDisk) {
  const std::string sandbox = new_sandbox();
  new_container();
  success("start_sandbox", {{"sandboxId", sandbox}});
  success("isolate_process", isolate("p", sandbox, nullptr));
  // Two creations, one start and one isolation. This proves the store held something, so the empty
  // lists after the reset mean a real change.
  ASSERT_EQ(success("get_isolation_events").size(), 4u);

  // Emptying the store in memory plays the part of a restart. Anything that had been saved and
  // read back would show up in the lists below.
  isolation::reset_isolation_store();
  const Json after = everything();
  EXPECT_EQ(after["sandboxes"], Json::array());
  EXPECT_EQ(after["containers"], Json::array());
  EXPECT_EQ(after["processes"], Json::array());
  EXPECT_EQ(after["events"], Json::array());
  EXPECT_EQ(after["profiles"].size(), 3u);
  EXPECT_TRUE(fs::is_empty(app_data_.folder()));
}

// ---- No process is touched -----------------------------------------------------------------

std::string read_text(const fs::path& file) {
  // A file that can't be opened gives an empty string rather than an error, which is what happens
  // when a process ends between being listed and being read.
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fields of /proc/PID/stat after the name: state, parent, ... (field 3 onwards).
std::vector<std::string> stat_fields(const fs::path& proc) {
  const std::string stat = read_text(proc / "stat");
  // The name stands in parentheses and may itself contain spaces or a closing parenthesis, as in
  // "12 (a) b) S 1". Cutting at the last one leaves "S 1", so the fields keep their positions.
  const auto after_name = stat.rfind(')');
  std::vector<std::string> fields;
  if (after_name == std::string::npos) return fields;
  std::istringstream in(stat.substr(after_name + 1));
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// What a signal, a suspension, a confinement or a move would change: whether it runs or is
// stopped, its start time (a new process under the same id), its namespaces and control group.
std::vector<std::string> process_shape(pid_t pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  const auto fields = stat_fields(proc);
  // The list begins at field 3, so the start time, field 22, is at index 19 and at least 20
  // entries are needed. A process that has vanished gives a shape of its own instead of an index
  // out of range.
  if (fields.size() < 20) return {"gone"};
  const std::string state = fields[0];
  // Running, sleeping and waiting all count as alive, because a healthy process moves between them
  // from one moment to the next and the two pictures would otherwise differ by chance.
  std::vector<std::string> shape = {
      state == "T" || state == "t" ? "stopped" : (state == "Z" || state == "X" ? "ended" : "alive"),
      fields[19], read_text(proc / "cgroup")};
  // Reading the namespaces of process 1 can be denied to an ordinary user. With an error code the
  // listing comes back empty, or a link reads as an empty path, instead of throwing.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(proc / "ns", ignored))
    shape.push_back(entry.path().filename().string() + "=" +
                    fs::read_symlink(entry.path(), ignored).string());
  return shape;
}

std::set<pid_t> children_of_this_program() {
  std::set<pid_t> children;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Entries of /proc whose names are all digits are processes; the rest are skipped, which also
    // keeps stoi from being handed a word.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto fields = stat_fields(entry.path());
    // Index 1 is field 4, the parent's id. A process that ended during the scan has no fields and
    // is passed over.
    if (fields.size() > 1 && fields[1] == self) children.insert(std::stoi(name));
  }
  return children;
}

TEST_F(Isolation, NoProcessIsTouchedWhateverTheNameAndNoChildIsStarted) {
  TempFolder programs;
  // A copy of sleep under a name of its own gives the test a real process that can be called by
  // name. Its 300 seconds are meant to outlast the test.
  ChildProcess child(
      {{copy_of_program("/bin/sleep", programs.path(), "isolation-target").string(), "300"}});
  ASSERT_TRUE(child.running());
  const auto child_before = process_shape(child.pid());
  const auto init_before = process_shape(1);
  const auto self_before = process_shape(getpid());
  // Taken after the child has started, so the set already includes it. A child started or lost
  // during the commands would make the later set differ.
  const auto children_before = children_of_this_program();

  const std::string sandbox = new_sandbox("s", "file-analysis");
  const std::string container = new_container();
  // The names include the live child by program name and by process id, this program's own id, and
  // process 1, so a lookup by either name or number would find a real target.
  const std::vector<std::string> names = {"isolation-target",
                                          std::to_string(child.pid()),
                                          std::to_string(getpid()),
                                          "test_modules",
                                          "1",
                                          "systemd",
                                          "init",
                                          "lsass.exe"};
  for (const auto& name : names) {
    success("isolate_process", isolate(name, sandbox, nullptr));
    success("isolate_process", isolate(name, nullptr, container));
  }
  // The first round starts records that were just created, the second starts them again after a
  // stop, so both ways into Running are walked.
  for (int round = 0; round < 2; ++round) {
    success("start_sandbox", {{"sandboxId", sandbox}});
    success("start_container", {{"containerId", container}});
    success("stop_sandbox", {{"sandboxId", sandbox}});
    success("stop_container", {{"containerId", container}});
  }

  EXPECT_TRUE(child.running());
  EXPECT_EQ(process_shape(child.pid()), child_before);
  EXPECT_EQ(process_shape(1), init_before);
  EXPECT_EQ(process_shape(getpid()), self_before);
  EXPECT_EQ(children_of_this_program(), children_before);
  for (const auto& record : success("get_running_processes")) EXPECT_EQ(record["process_id"], 0);
}

}  // namespace
}  // namespace hx::test
