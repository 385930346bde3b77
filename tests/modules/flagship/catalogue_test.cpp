// The playbook catalogue and the audit trail as the commands answer them.

#include <gtest/gtest.h>

#include "fakes/fake_tool_runner.h"
#include "fakes/scoped_fake.h"
#include "flagship_fixture.h"

namespace hx::test {
namespace {

using ipc::Json;

TEST_F(FlagshipCommands, TheCatalogueIsTheThreePlaybooksInOrder) {
  // The last two playbooks read as emulated because the fixture has made the emulated host the
  // tool runner. A disabled playbook is listed like the others, with its enabled flag false.
  const Json expected = Json::parse(R"([
    {"id": "pb-process-isolation", "name": "Process Isolation",
     "description": "Isolate suspicious process tree when confidence is high.", "enabled": true,
     "trigger_score": 78, "severity_threshold": "high",
     "actions": ["kill-process", "quarantine-file", "notify-operator"], "last_executed": null,
     "emulated": false},
    {"id": "pb-ip-block-quarantine", "name": "IP Block + Quarantine",
     "description": "Block outbound C2 candidates and quarantine associated payloads.",
     "enabled": true, "trigger_score": 82, "severity_threshold": "critical",
     "actions": ["block-ip", "quarantine-file", "notify-operator"], "last_executed": null,
     "emulated": true},
    {"id": "pb-startup-hardening", "name": "Startup Item Hardening",
     "description": "Disable suspicious startup entries after persistence behavior is detected.",
     "enabled": false, "trigger_score": 70, "severity_threshold": "medium",
     "actions": ["disable-startup-item", "notify-operator"], "last_executed": null,
     "emulated": true}
  ])");
  const Json answered = success("get_autonomous_response_playbooks");
  EXPECT_EQ(answered, expected);
  EXPECT_EQ(answered.dump(), expected.dump());  // the fields in declared order too
}

// Blocking an address and removing a startup item change the emulated host's firewall and
// registry; where netsh and reg are this computer's, no playbook is the emulated host's.
TEST_F(FlagshipCommands, APlaybookIsTheEmulatedHostsOnlyWhileThatHostAnswersItsTools) {
  std::vector<bool> emulated;
  for (const Json& playbook : success("get_autonomous_response_playbooks"))
    emulated.push_back(playbook["emulated"].get<bool>());
  EXPECT_EQ(emulated, (std::vector<bool>{false, true, true}));
  // Takes the emulated host's place as tool runner for the rest of the test. The same registry
  // must now answer false for every playbook, so the flag has to follow the runner of the moment
  // and cannot be kept from the first answer.
  ScopedFake<FakeToolRunner> emulates_nothing;
  for (const Json& playbook : success("get_autonomous_response_playbooks"))
    EXPECT_EQ(playbook["emulated"], false) << playbook["id"];
}

TEST_F(FlagshipCommands, AFreshTrailIsEmptyAndEntriesHaveTheirDeclaredShape) {
  EXPECT_EQ(success("get_playbook_audit_trail"), Json::array());
  // A target that is no process id ends nothing, and still leaves an entry for each of the
  // playbook's three actions: a refused action is audited like one that ran.
  success("execute_playbook", {{"playbookId", "pb-process-isolation"}, {"target", " x "}});
  const Json trail = success("get_playbook_audit_trail");
  ASSERT_EQ(trail.size(), 3u);
  std::vector<std::string> keys;
  // Collected in the order the entry holds them, so the comparison covers the order of the fields
  // as well as their names.
  for (const auto& [key, value] : trail[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "timestamp", "playbook_id", "target", "action",
                                            "success", "detail"}));
  // Ids and times differ from run to run, so only the id's length, the time's UTC offset and the
  // difference between two ids are checked.
  EXPECT_EQ(trail[0]["id"].get<std::string>().size(), 36u);
  EXPECT_TRUE(trail[0]["timestamp"].get<std::string>().ends_with("+00:00"));
  EXPECT_NE(trail[0]["id"], trail[1]["id"]);
  for (const auto& entry : trail) EXPECT_EQ(entry["target"], " x ");  // as given, untrimmed
  // The refusal quotes the trimmed target.
  EXPECT_EQ(trail[0]["detail"], "Refused: 'x' is not a process id from 1 to 4294967295");
}

}  // namespace
}  // namespace hx::test
