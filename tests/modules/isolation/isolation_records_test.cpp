// Profiles, sandboxes and containers: the records as the commands write them, their lifecycles
// and events, and the failures that change nothing.

#include <chrono>
#include <string>
#include <vector>

#include "isolation_fixture.h"
#include "modules/isolation/isolation_records.h"
#include "modules/isolation/sandboxes.h"
#include "support/enum_spellings.h"

namespace hx::test {
namespace {

using ipc::Json;
using namespace std::chrono_literals;

// Checks profiles, sandboxes and containers as the commands write them, together with their state
// changes, their events and the texts of refused commands. Tests create records through the
// fixture, move the clock by hand where order matters, then read the lists back. Tests of refusals
// take a picture of all the lists before and compare it after. Records are found by id with the
// helper here, which reports a failure and returns null when none matches, so the caller goes on
// with null instead of stopping.
Json by_id(const Json& list, const std::string& id) {
  for (const auto& item : list)
    if (item["id"] == id) return item;
  ADD_FAILURE() << "no record " << id;
  return nullptr;
}

// A plain test without the fixture, because the spellings need no store, clock or dispatcher.
// These words are what the commands put into their JSON, so renaming one changes what callers
// read.
TEST(IsolationEnumerations, ReadAndWriteTheirExactSpellings) {
  using namespace isolation;
  expect_spellings<IsolationLevel>({"None", "Basic", "Standard", "Strict", "Maximum"});
  expect_spellings<IsolationEventType>({"SandboxCreated", "SandboxStarted", "SandboxStopped",
                                        "ContainerCreated", "ContainerStarted", "ContainerStopped",
                                        "ProcessIsolated", "ProcessViolation",
                                        "ResourceLimitExceeded", "SecurityViolation"});
  expect_spellings<SandboxStatus>(
      {"Created", "Starting", "Running", "Stopping", "Stopped", "Error"});
  expect_spellings<NetworkAccess>({"None", "HostOnly", "NAT", "Bridged"});
  expect_spellings<ContainerStatus>({"Created", "Running", "Paused", "Stopped", "Error"});
  expect_spellings<ProcessStatus>({"Running", "Suspended", "Terminated", "Error"});
}

TEST_F(Isolation, AFreshStoreHoldsTheThreeBuiltInProfiles) {
  const Json profiles = success("get_isolation_profiles");
  ASSERT_EQ(profiles.size(), 3u);
  // The whole profile is compared as text, which fixes the key order, the form 0.5, and that the
  // network limit is null here rather than zero or left out.
  EXPECT_EQ(by_id(profiles, "file-analysis").dump(),
            R"({"id":"file-analysis","name":"File Analysis",)"
            R"("description":"Isolated environment for analyzing potentially malicious files",)"
            R"("isolation_level":"Strict","default_settings":{"network_isolation":true,)"
            R"("filesystem_isolation":true,"process_isolation":true,"resource_limits":)"
            R"({"cpu_cores":0.5,"memory_mb":512,"disk_mb":256,"network_mbps":null}},)"
            R"("allowed_applications":["file_analyzer","hex_editor"],"security_policies":)"
            R"([{"id":"analysis-only","name":"Analysis Only","rules":)"
            R"(["block network","block system_writes","allow read_only"]}]})");
  // Columns in order: id, name, level, network isolation, filesystem isolation, resource limits,
  // allowed applications and the id of the one security policy. The cells are strings, so the
  // booleans and nested values are written as JSON text.
  const std::vector<std::vector<std::string>> others = {
      {"web-browsing", "Web Browsing", "Standard", "false", "true",
       R"({"cpu_cores":1.0,"memory_mb":1024,"disk_mb":512,"network_mbps":10})",
       R"(["firefox","chrome","edge"])", "no-system-access"},
      {"development", "Development Environment", "Basic", "false", "false",
       R"({"cpu_cores":2.0,"memory_mb":4096,"disk_mb":10240,"network_mbps":100})",
       R"(["vscode","git","node"])", "dev-access"},
  };
  for (const auto& row : others) {
    SCOPED_TRACE(row[0]);
    const Json profile = by_id(profiles, row[0]);
    EXPECT_EQ(profile["name"], row[1]);
    EXPECT_EQ(profile["isolation_level"], row[2]);
    const Json& settings = profile["default_settings"];
    // Dumping turns the boolean into the text "false" or "true", which the string in the row can
    // match; the boolean itself would not equal a string.
    EXPECT_EQ(settings["network_isolation"].dump(), row[3]);
    EXPECT_EQ(settings["filesystem_isolation"].dump(), row[4]);
    EXPECT_EQ(settings["process_isolation"], true);
    EXPECT_EQ(settings["resource_limits"].dump(), row[5]);
    EXPECT_EQ(profile["allowed_applications"].dump(), row[6]);
    // Checks the count before the first policy is read by index, and stops the test if there is
    // none.
    ASSERT_EQ(profile["security_policies"].size(), 1u);
    EXPECT_EQ(profile["security_policies"][0]["id"], row[7]);
  }
}

TEST_F(Isolation, ASandboxTakesItsProfilesLevelLimitsAndTheLevelsNetworkAccess) {
  const std::vector<std::vector<std::string>> cases = {
      {"file-analysis", "Strict", "None",
       R"({"cpu_cores":0.5,"memory_mb":512,"disk_mb":256,"network_mbps":null})"},
      {"web-browsing", "Standard", "NAT",
       R"({"cpu_cores":1.0,"memory_mb":1024,"disk_mb":512,"network_mbps":10})"},
      {"development", "Basic", "Bridged",
       R"({"cpu_cores":2.0,"memory_mb":4096,"disk_mb":10240,"network_mbps":100})"},
  };
  // All three sandboxes have the same name, so they can't be told apart by it. They are matched by
  // position instead, which relies on the list answering in creation order.
  for (const auto& c : cases) new_sandbox("box", c[0]);
  const Json sandboxes = success("get_sandboxes");
  ASSERT_EQ(sandboxes.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i][0]);
    EXPECT_EQ(sandboxes[i]["isolation_level"], cases[i][1]);
    // Network access follows from the level: Strict gives None, Standard gives NAT and Basic gives
    // Bridged.
    EXPECT_EQ(sandboxes[i]["network_access"], cases[i][2]);
    EXPECT_EQ(sandboxes[i]["resource_limits"].dump(), cases[i][3]);
  }
  // No built-in profile has the level None or Maximum, so no sandbox can reach these two through a
  // command; the mapping is called directly to cover them.
  EXPECT_EQ(isolation::network_access_for(isolation::IsolationLevel::None),
            isolation::NetworkAccess::Bridged);
  EXPECT_EQ(isolation::network_access_for(isolation::IsolationLevel::Maximum),
            isolation::NetworkAccess::None);
}

TEST_F(Isolation, ANewSandboxIsCreatedWithEmptyListsAndAnyNameEvenTaken) {
  // An empty name is accepted, and so is one already taken. Only the id tells the two sandboxes
  // apart.
  const std::string first = new_sandbox("");
  const std::string second = new_sandbox("");
  EXPECT_NE(first, second);
  // 36 characters is the length of a UUID written with its hyphens.
  EXPECT_EQ(first.size(), 36u);
  const Json sandbox = by_id(success("get_sandboxes"), first);
  // The clock hasn't moved, so last_used equals created_at: a new sandbox counts as used when it
  // is made. Level, network access and limits come from web-browsing, the profile the fixture uses
  // by default.
  EXPECT_EQ(sandbox.dump(),
            R"({"id":")" + first +
                R"(","name":"","isolation_level":"Standard","status":"Created",)"
                R"("created_at":"2026-05-04T10:00:00Z","last_used":"2026-05-04T10:00:00Z",)"
                R"("allowed_paths":[],"blocked_paths":[],"network_access":"NAT",)"
                R"("resource_limits":{"cpu_cores":1.0,"memory_mb":1024,"disk_mb":512,)"
                R"("network_mbps":10},"processes":[]})");
}

TEST_F(Isolation, CreateStartStopStartRecordFourEventsAndStopKeepsLastUsed) {
  const std::string id = new_sandbox("Lab", "file-analysis");
  // A minute before each step gives each event its own time: created at 10:00, started at 10:01,
  // stopped at 10:02 and started again at 10:03.
  clock_->advance(1min);
  success("start_sandbox", {{"sandboxId", id}});
  EXPECT_EQ(by_id(success("get_sandboxes"), id)["status"], "Running");
  clock_->advance(1min);
  success("stop_sandbox", {{"sandboxId", id}});
  Json sandbox = by_id(success("get_sandboxes"), id);
  EXPECT_EQ(sandbox["status"], "Stopped");
  // Still the time of the start at 10:01, though the stop came at 10:02: only starting moves
  // last_used.
  EXPECT_EQ(sandbox["last_used"], "2026-05-04T10:01:00Z");
  clock_->advance(1min);
  // A stopped sandbox can be started again, and the command answers null rather than the changed
  // record.
  EXPECT_TRUE(success("start_sandbox", {{"sandboxId", id}}).is_null());
  sandbox = by_id(success("get_sandboxes"), id);
  EXPECT_EQ(sandbox["last_used"], "2026-05-04T10:03:00Z");
  EXPECT_EQ(sandbox["created_at"], kIsolationStart);

  Json events = success("get_isolation_events");
  ASSERT_EQ(events.size(), 4u);
  // Newest first, with the columns type, description, details and time. Only the creation event
  // carries details; starts and stops write an empty object.
  const std::vector<std::vector<std::string>> expected = {
      {"SandboxStarted", "Sandbox 'Lab' started", "{}", "2026-05-04T10:03:00Z"},
      {"SandboxStopped", "Sandbox 'Lab' stopped", "{}", "2026-05-04T10:02:00Z"},
      {"SandboxStarted", "Sandbox 'Lab' started", "{}", "2026-05-04T10:01:00Z"},
      {"SandboxCreated", "Sandbox 'Lab' created with profile 'File Analysis'",
       R"({"profile_id":"file-analysis","isolation_level":"Strict"})", kIsolationStart},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i]["event_type"], expected[i][0]);
    EXPECT_EQ(events[i]["description"], expected[i][1]);
    EXPECT_EQ(events[i]["details"].dump(), expected[i][2]);
    EXPECT_EQ(events[i]["timestamp"], expected[i][3]);
    EXPECT_EQ(events[i]["sandbox_id"], id);
    EXPECT_TRUE(events[i]["container_id"].is_null());
    EXPECT_TRUE(events[i]["process_id"].is_null());
    EXPECT_EQ(events[i]["severity"], "Low");
  }
  // Starting a sandbox makes no process record; those come from isolate_process.
  EXPECT_EQ(success("get_running_processes"), Json::array());
}

TEST_F(Isolation, ANewContainerHasNoPortsVolumesOrEnvironmentAndTheFixedSecurityProfile) {
  const std::string id = new_container("Web", "nginx:1.27");
  // The dump covers the whole list, so it also proves there is just one container. The record
  // doesn't say which profile was chosen; that appears only in the creation event's details,
  // checked below.
  EXPECT_EQ(success("get_containers").dump(),
            R"([{"id":")" + id +
                R"(","name":"Web","image":"nginx:1.27","status":"Created",)"
                R"("created_at":"2026-05-04T10:00:00Z","ports":[],"volumes":[],"environment":{},)"
                R"("security_profile":{"privileged":false,"apparmor_profile":"docker-default",)"
                R"("seccomp_profile":"docker-default","capabilities":["NET_BIND_SERVICE"],)"
                R"("no_new_privileges":true},"processes":[]}])");
  // The second before the start and the one before the stop keep the three events at different
  // times, so newest first puts the stop at index 0, the start at 1 and the creation at 2.
  clock_->advance(1s);
  success("start_container", {{"containerId", id}});
  EXPECT_EQ(success("get_containers")[0]["status"], "Running");
  clock_->advance(1s);
  success("stop_container", {{"containerId", id}});
  EXPECT_EQ(success("get_containers")[0]["status"], "Stopped");

  const Json events = success("get_isolation_events");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2]["description"], "Container 'Web' created with profile 'Web Browsing'");
  EXPECT_EQ(events[2]["details"].dump(), R"({"profile_id":"web-browsing","image":"nginx:1.27"})");
  EXPECT_EQ(events[1]["description"], "Container 'Web' started");
  EXPECT_EQ(events[0]["description"], "Container 'Web' stopped");
  EXPECT_EQ(events[0]["event_type"], "ContainerStopped");
  // Container events fill container_id and leave sandbox_id null, the reverse of what sandbox
  // events do.
  for (const auto& event : events) {
    EXPECT_EQ(event["container_id"], id);
    EXPECT_TRUE(event["sandbox_id"].is_null());
  }
}

TEST_F(Isolation, AFailedCommandAnswersItsTextAndChangesNothing) {
  // The setup leaves one sandbox and one container that were never started and one of each that is
  // running, so both wrong-state refusals can be tried on real records.
  const std::string created = new_sandbox();
  const std::string running = new_sandbox();
  success("start_sandbox", {{"sandboxId", running}});
  const std::string box = new_container();
  const std::string live = new_container();
  success("start_container", {{"containerId", live}});
  // Taken after the setup and before the first refused command. It includes the events, so a
  // refusal that recorded an event would also break the comparison at the end.
  const Json before = everything();

  struct Case {
    std::string command;
    Json args;
    std::string text;
  };
  // Profile ids are matched with case, so "Web-Browsing" is unknown, and an empty id leaves two
  // spaces in its message. Leaving out both ids of isolate_process counts the same as passing null
  // for both, and giving two existing ids is refused as well. The last row omits a required key,
  // so it gets an argument error naming that key.
  const std::vector<Case> cases = {
      {"create_sandbox",
       {{"name", "x"}, {"profileId", "Web-Browsing"}},
       "Isolation profile Web-Browsing not found"},
      {"create_sandbox", {{"name", "x"}, {"profileId", ""}}, "Isolation profile  not found"},
      {"create_container",
       {{"name", "x"}, {"image", "i"}, {"profileId", "nope"}},
       "Isolation profile nope not found"},
      {"start_sandbox", {{"sandboxId", "ghost"}}, "Sandbox ghost not found"},
      {"stop_sandbox", {{"sandboxId", "ghost"}}, "Sandbox ghost not found"},
      {"start_sandbox",
       {{"sandboxId", running}},
       "Sandbox " + running + " is not in a startable state"},
      {"stop_sandbox", {{"sandboxId", created}}, "Sandbox " + created + " is not running"},
      {"start_container", {{"containerId", "ghost"}}, "Container ghost not found"},
      {"stop_container", {{"containerId", "ghost"}}, "Container ghost not found"},
      {"start_container",
       {{"containerId", live}},
       "Container " + live + " is not in a startable state"},
      {"stop_container", {{"containerId", box}}, "Container " + box + " is not running"},
      {"isolate_process", {{"processName", "p"}}, "Must specify either sandbox or container"},
      {"isolate_process",
       {{"processName", "p"}, {"sandboxId", nullptr}, {"containerId", nullptr}},
       "Must specify either sandbox or container"},
      {"isolate_process",
       {{"processName", "p"}, {"sandboxId", created}, {"containerId", box}},
       "Cannot specify both sandbox and container"},
      {"create_sandbox",
       {{"name", "x"}},
       "invalid args `profileId` for command `create_sandbox`: command create_sandbox missing "
       "required key profileId"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    EXPECT_EQ(failure(c.command, c.args), c.text);
  }
  EXPECT_EQ(everything(), before);
}

// Every name, image and id is read up to 4096 bytes (counted in bytes: 1365 three-byte characters
// and two letters are 4097); longer, the argument error names the key and nothing changes.
TEST_F(Isolation, NamesImagesAndIdsAreReadUpTo4096Bytes) {
  // 1365 characters of three bytes are 4095 bytes, and the two letters added below make 4097. That
  // is only 1367 characters, so a limit counted in characters would let this text through.
  std::string euros;
  for (int i = 0; i < 1365; ++i) euros += "\u20ac";
  // Exactly 4096 bytes, the longest text still accepted, against one byte too many.
  const std::string at_limit(4096, 'n'), over = euros + "ab";
  const std::string box = new_sandbox(at_limit);
  // These calls must succeed with texts at the limit for a container's name and image and, next,
  // for a process name; the sandbox name was tried just before.
  new_container(at_limit, at_limit);
  success("isolate_process", {{"processName", at_limit}, {"sandboxId", box}});
  const Json before = everything();
  EXPECT_EQ(before["sandboxes"][0]["name"], at_limit);
  // Each row has one text that is too long and otherwise short or valid values, so the error can
  // only be about that key. For ids, the expected text is the length error and not "not found",
  // which shows that length is judged before any lookup.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"create_sandbox", {{"name", over}, {"profileId", "web-browsing"}}},
      {"create_sandbox", {{"name", "x"}, {"profileId", over}}},
      {"create_container", {{"name", over}, {"image", "i"}, {"profileId", "web-browsing"}}},
      {"create_container", {{"name", "x"}, {"image", over}, {"profileId", "web-browsing"}}},
      {"create_container", {{"name", "x"}, {"image", "i"}, {"profileId", over}}},
      {"start_sandbox", {{"sandboxId", over}}},
      {"stop_sandbox", {{"sandboxId", over}}},
      {"start_container", {{"containerId", over}}},
      {"stop_container", {{"containerId", over}}},
      {"isolate_process", {{"processName", over}, {"sandboxId", box}}},
      {"isolate_process", {{"processName", "p"}, {"sandboxId", over}}},
      {"isolate_process", {{"processName", "p"}, {"containerId", over}}},
  };
  for (const auto& [command, args] : cases) {
    // Finds the key to expect in the message by searching the arguments for the long text, so the
    // table needn't name it a second time.
    std::string key;
    for (const auto& [name, value] : args.items())
      if (value == over) key = name;
    SCOPED_TRACE(command + " " + key);
    EXPECT_EQ(failure(command, args),
              "invalid args `" + key + "` for command `" + command + "`: longer than 4096 bytes");
  }
  // The refused calls must leave the lists as they were, including the events, even though the
  // other arguments in each row were usable.
  EXPECT_EQ(everything(), before);
}

}  // namespace
}  // namespace hx::test
