// The management console's users, audit log, instances, policies, alerts and dashboard, through
// the real dispatcher.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cmd/register_all.h"
#include "console_fixture.h"
#include "ipc/decode.h"
#include "modules/management/console_records.h"
#include "modules/management/console_store.h"
#include "support/enum_spellings.h"

namespace hx::test {
namespace {

using ipc::Json;
using namespace std::chrono_literals;

// The lists are in the order in which the refusals further down name the variants, and the match
// is exact: "admin", "online" and "warning" are refused by the commands that take these types.
TEST(ConsoleEnumerations, ReadAndWriteTheirExactSpellings) {
  using namespace management;
  expect_spellings<Role>({"Admin", "Manager", "Analyst", "Auditor", "ReadOnly"});
  expect_spellings<AlertLevel>({"Info", "Warning", "Error", "Critical"});
  expect_spellings<InstanceStatus>({"Online", "Offline", "Maintenance", "Error"});
}

// Compared as dumped text rather than as Json, so the order of the six keys and the integer form
// of the zeros are pinned as well as the values.
TEST_F(Console, AFreshStoreListsNothingAndCountsSixZerosInOrder) {
  for (const char* list : {"get_users", "get_managed_instances", "get_security_policies",
                           "get_management_alerts", "get_audit_logs"})
    EXPECT_EQ(success(list), Json::array()) << list;
  EXPECT_EQ(success("get_management_dashboard_data").dump(),
            R"({"total_instances":0,"online_instances":0,"total_users":0,"active_alerts":0,)"
            R"("recent_audit_entries":0,"policies_count":0})");
}

// The permissions are compared as a JSON array, so both the set and the order matter: Manager must
// answer manage_instances before view_audit_logs.
TEST_F(Console, ANewUserHasItsRolesPermissionsInOrder) {
  struct Case {
    const char* role;
    std::vector<std::string> permissions;
  };
  const Case cases[] = {
      {"Admin",
       {"manage_users", "manage_instances", "view_audit_logs", "manage_policies", "view_reports"}},
      {"Manager", {"manage_instances", "view_audit_logs", "view_reports"}},
      {"Analyst", {"view_audit_logs", "view_reports"}},
      {"Auditor", {"view_audit_logs"}},
      {"ReadOnly", {"view_reports"}},
  };
  for (const auto& c : cases) {
    std::string id = add_user(std::string("u-") + c.role, std::string(c.role) + "@corp", c.role);
    auto users = success("get_users");
    // Users pile up over the loop, so the one just made is looked up by the id that its creation
    // returned, not by its position.
    auto user = std::ranges::find_if(users, [&](const Json& u) { return u["id"] == id; });
    ASSERT_NE(user, users.end()) << c.role;
    EXPECT_EQ((*user)["permissions"], Json(c.permissions)) << c.role;
  }
  auto one = success("get_users")[0];
  std::vector<std::string> keys;
  // Walks the object in the order the JSON holds it, which makes the field order part of what is
  // checked.
  for (const auto& [key, value] : one.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "username", "email", "role", "permissions",
                                            "last_login", "created_at"}));
  // Creating a user is not a login, so the field is there but null.
  EXPECT_EQ(one["last_login"], nullptr);
  // The clock has not been moved in this test, so the time is the one the fixture starts with.
  EXPECT_EQ(one["created_at"], "2026-05-01T08:00:00Z");
  EXPECT_EQ(one["id"].get<std::string>().size(), 36u);
}

TEST_F(Console, UsernamesAreCheckedBeforeEmailsAndByteForByte) {
  add_user("alice", "alice@corp");
  add_user("Alice", "alice2@corp");  // differs only in case: another user
  // Both the username and the email are taken here, so the answer shows which check comes first.
  // The next request collides on the email alone and gets the other text.
  EXPECT_EQ(
      failure("create_user", {{"username", "alice"}, {"email", "alice@corp"}, {"role", "Admin"}}),
      "Username already exists");
  EXPECT_EQ(
      failure("create_user", {{"username", "bob"}, {"email", "alice@corp"}, {"role", "Admin"}}),
      "Email already exists");
  EXPECT_EQ(success("get_users").size(), 2u);
  // The role is turned down while the arguments are decoded, so a fresh username and email do not
  // help, and the user count stays at two.
  EXPECT_EQ(failure("create_user", {{"username", "carol"}, {"email", "c@corp"}, {"role", "admin"}}),
            "invalid args `role` for command `create_user`: unknown variant `admin`, expected one "
            "of `Admin`, `Manager`, `Analyst`, `Auditor`, `ReadOnly`");
  EXPECT_EQ(success("get_users").size(), 2u);
}

TEST_F(Console, SixteenConcurrentIdenticalRequestsMakeOneUser) {
  // The command is looked up once, before the threads start, and they all run that same entry with
  // the same arguments.
  const auto* create = registry_.find("create_user");
  ASSERT_NE(create, nullptr);
  const Json args = {{"username", "dup"}, {"email", "dup@corp"}, {"role", "Auditor"}};
  // Sized up front: each thread writes its own element through a reference, so the vector must not
  // grow while they run and no lock is needed around the replies.
  std::vector<ipc::Reply> replies(16);
  {
    // The jthreads join when this vector is destroyed at the end of the inner block. The replies
    // may be read only after that, so the counting has to stay outside the block.
    std::vector<std::jthread> callers;
    // Capturing by reference is sound although the loop variable ends with each turn, because it
    // is itself a reference and the lambda refers to the element behind it.
    for (auto& reply : replies) callers.emplace_back([&] { reply = create->run(args); });
  }
  // The duplicate check and the insertion must act as one step. If two callers could both pass the
  // check before either inserted, this count would exceed one.
  auto made = std::ranges::count_if(
      replies, [](const ipc::Reply& r) { return r.outcome == ipc::Outcome::Success; });
  EXPECT_EQ(made, 1);
  for (const auto& r : replies)
    if (r.outcome == ipc::Outcome::Failure) {
      EXPECT_EQ(failure_text(r), "Username already exists");
    }
  EXPECT_EQ(success("get_users").size(), 1u);
}

// The plain reading: the whole log, stably sorted newest first, cut at `limit`.
std::vector<std::string> reference_order(
    std::vector<std::pair<platform::SystemTime, std::string>> log, std::size_t limit) {
  // Stability is what keeps ties in append order. With times 0, 0, 0, 1, 1, 1 for a0 to a5 the
  // result is a3, a4, a5, a0, a1, a2, not the plain reverse of the log.
  std::ranges::stable_sort(log, [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  // A limit beyond the log's length is cut to that length, so asking for 1000 of 150 gives 150.
  for (std::size_t i = 0; i < std::min(limit, log.size()); ++i) out.push_back(log[i].second);
  return out;
}

// Keeps the order of the entries and drops everything but the action, which is unique per entry in
// the ordering test and so identifies it.
std::vector<std::string> actions_of(const Json& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e["action"]);
  return out;
}

TEST_F(Console, TheAuditLogAnswersItsNewestEntriesFirstWithTiesInAppendOrder) {
  // Times in order with runs of three equal ones; then with the clock going back now and then.
  struct Case {
    const char* label;
    // Maps the number of an entry to its offset in seconds from the start time.
    int (*second_of)(int);
  };
  // The first rule gives 0, 0, 0, 1, 1, 1 and so on. The second gives 35 for i = 5 and 2 for i =
  // 6, so the clock drops by 33 seconds, and it repeats after 40 entries, which puts equal times
  // far apart in the log.
  const Case cases[] = {
      {"in time order", [](int i) { return i / 3; }},
      {"clock going back", [](int i) { return (i * 7) % 40; }},
  };
  const auto base = kConsoleStart;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Without this the second case would find the 150 entries of the first still in the log, and
    // the reference order would not match.
    management::reset_console_store();
    std::vector<std::pair<platform::SystemTime, std::string>> appended;
    for (int i = 0; i < 150; ++i) {
      // The time is set outright instead of advanced, since the second case has to move it
      // backwards.
      clock_->set(base + std::chrono::seconds(c.second_of(i)));
      std::string action = "a" + std::to_string(i);
      success("log_audit_event",
              {{"userId", "u"}, {"action", action}, {"resource", "r"}, {"details", i}});
      // The reference gets the same time that the log entry was made at, because the clock stands
      // still between the set and this line.
      appended.emplace_back(clock_->now(), action);
    }
    // With no limit given the answer stops at 100 of the 150 entries. A null limit, tried next,
    // means the same as a missing one.
    EXPECT_EQ(actions_of(success("get_audit_logs")), reference_order(appended, 100));
    EXPECT_EQ(actions_of(success("get_audit_logs", {{"limit", nullptr}})),
              reference_order(appended, 100));
    // In the first case the last three entries share second 49 and the three before them second
    // 48, so the five are a147, a148, a149, a144, a145.
    EXPECT_EQ(actions_of(success("get_audit_logs", {{"limit", 5}})), reference_order(appended, 5));
    // Zero is a real limit that gives an empty list. It is not read as "no limit" or as the
    // default of 100.
    EXPECT_EQ(success("get_audit_logs", {{"limit", 0}}), Json::array());
    EXPECT_EQ(success("get_audit_logs", {{"limit", 1000}}).size(), 150u);
  }
  // The limit is decoded as an unsigned number, so a negative one is refused before the log is
  // looked at.
  EXPECT_EQ(failure("get_audit_logs", {{"limit", -1}}),
            "invalid args `limit` for command `get_audit_logs`: invalid value: integer `-1`, "
            "expected u64");
  // The log holds 150 entries at this point, yet the dashboard's figure stops at ten.
  EXPECT_EQ(success("get_management_dashboard_data")["recent_audit_entries"], 10);
}

// Many small entries go straight into the store to reach the caps quickly; the last ones, large,
// come through the commands.
TEST_F(Console, TheAuditLogAndTheAlertsKeepTheirNewestEntriesUpToTheirCaps) {
  constexpr std::size_t kPast = 4'000;
  // Already 4,000 over the cap, so the log has been dropping its oldest entries well before the
  // large ones arrive.
  const std::size_t small = management::kMaxAuditLogEntries + kPast;
  for (std::size_t i = 0; i < small; ++i) {
    // Gives each entry its own time, so newest first is the exact reverse of the append order here
    // and no tie blurs which entries were dropped.
    clock_->advance(1ms);
    management::log_audit_event("u", "small-" + std::to_string(i), "r", nullptr);
  }
  // Large but still accepted by the command: with its two quotes the text is 65,002 bytes, under
  // the 65,536 allowed for details.
  const std::string large(65'000, 'd');
  for (int i = 0; i < 3; ++i) {
    clock_->advance(1ms);
    success("log_audit_event", {{"userId", "u"},
                                {"action", "large-" + std::to_string(i)},
                                {"resource", "r"},
                                {"details", large}});
  }
  // Asks for far more than was appended, so what bounds the answer is the cap and not the limit.
  const Json kept = success("get_audit_logs", {{"limit", 1'000'000}});
  ASSERT_EQ(kept.size(), management::kMaxAuditLogEntries);
  EXPECT_EQ(kept[0]["action"], "large-2");
  EXPECT_EQ(kept[2]["action"], "large-0");
  EXPECT_EQ(kept[2]["details"], large);
  // In all small + 3 entries were appended and the newest kMaxAuditLogEntries remain. With small
  // at the cap plus 4,000, the first 4,003 are gone, small-0 to small-4002, and the oldest left is
  // small-4003.
  EXPECT_EQ(kept.back()["action"], "small-" + std::to_string(small + 3 - kept.size()));
  EXPECT_EQ(success("get_management_dashboard_data")["recent_audit_entries"], 10);

  // Resolved at once, so the alert that will be dropped first is one that no longer counts as
  // active.
  const std::string first_alert = management::create_management_alert(
      management::AlertLevel::Info, "t", "the oldest", std::nullopt);
  ASSERT_TRUE(management::resolve_management_alert(first_alert));
  // Starts at 1 because the alert above stands for number 0, which makes the message of each later
  // one its place in the order of creation.
  for (std::size_t i = 1; i < small; ++i)
    management::create_management_alert(management::AlertLevel::Warning, "t", std::to_string(i),
                                        std::nullopt);
  const std::string newest = success("create_management_alert",
                                     {{"level", "Critical"}, {"title", "t"}, {"message", large}});
  success("resolve_management_alert", {{"alertId", newest}});
  // Alerts are listed oldest first, the opposite of the audit log, so the newest is at the back.
  const Json alerts = success("get_management_alerts");
  ASSERT_EQ(alerts.size(), management::kMaxManagementAlerts);
  // small + 1 alerts were made, so 4,001 are dropped: the resolved first one and the messages 1 to
  // 4000. The front is therefore 4001.
  EXPECT_EQ(alerts[0]["message"], std::to_string(kPast + 1));
  EXPECT_EQ(alerts.back()["id"], newest);
  // Of the alerts kept, just the newest is resolved. Had the resolved oldest been taken off the
  // active count again when it was dropped, the figure would be one lower.
  EXPECT_EQ(success("get_management_dashboard_data")["active_alerts"],
            management::kMaxManagementAlerts - 1)
      << "the resolved oldest left without being counted twice";
  // A dropped alert must also be gone from the lookup by id, not merely from the list.
  EXPECT_EQ(failure("resolve_management_alert", {{"alertId", first_alert}}),
            "Alert " + first_alert + " not found");
}

// Named records are not dropped to make room: past the cap a new one is refused.
TEST_F(Console, UsersInstancesAndPoliciesStopAtTheirCap) {
  // Decoded once and reused for each instance, because the loop calls the store directly and skips
  // the command's own decoding.
  const auto config = ipc::decode<management::InstanceConfig>(default_instance_config()).value();
  for (std::size_t i = 0; i < management::kMaxConsoleRecords; ++i) {
    // The number keeps each username and email distinct, so no creation fails as a duplicate while
    // the store fills up.
    const std::string n = std::to_string(i);
    ASSERT_TRUE(management::create_user("user-" + n, n + "@corp", management::Role::Analyst));
    ASSERT_TRUE(management::register_instance("edge-" + n, "https://edge-" + n, config));
    ASSERT_TRUE(management::create_security_policy("policy-" + n, "d", {}));
  }
  // Taken at the cap and compared again at the end, to show that the refused requests changed none
  // of the counts.
  const Json before = success("get_management_dashboard_data");
  EXPECT_EQ(before["total_users"], management::kMaxConsoleRecords);
  EXPECT_EQ(
      failure("create_user", {{"username", "one-more"}, {"email", "m@corp"}, {"role", "Admin"}}),
      "The console keeps at most 10000 users");
  // With the store full, a taken username still gets the duplicate text, so that check comes
  // before the cap. The email is new, which leaves the username as the sole clash.
  EXPECT_EQ(
      failure("create_user", {{"username", "user-7"}, {"email", "m@corp"}, {"role", "Admin"}}),
      "Username already exists");
  EXPECT_EQ(failure("register_instance", {{"name", "one-more"},
                                          {"endpoint", "https://m"},
                                          {"config", default_instance_config()}}),
            "The console keeps at most 10000 instances");
  EXPECT_EQ(failure("create_security_policy",
                    {{"name", "one-more"}, {"description", "d"}, {"rules", Json::array()}}),
            "The console keeps at most 10000 policies");
  EXPECT_EQ(success("get_management_dashboard_data"), before);
}

TEST_F(Console, AuditDetailsOfEveryKindComeBackUnchanged) {
  // One value of each JSON kind, with an object nested in an array. The first object has "b"
  // before "a", so sorted keys would show up as a change.
  const Json kinds[] = {Json::parse(R"({"b":[1,{"c":null}],"a":"x"})"),
                        Json::array({1, "two"}),
                        "text",
                        12.5,
                        -3,
                        true,
                        nullptr};
  for (const auto& details : kinds)
    success("log_audit_event",
            {{"userId", "nobody"}, {"action", "act"}, {"resource", "res"}, {"details", details}});
  // The clock is never moved here, so all the entries tie and come back in append order. That is
  // why entry i can be compared with kind i.
  auto entries = success("get_audit_logs");
  ASSERT_EQ(entries.size(), std::size(kinds));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The dumped texts are compared so that key order and the way a number is written count too.
    EXPECT_EQ(entries[i]["details"].dump(), kinds[i].dump());
    EXPECT_EQ(entries[i]["user_id"], "nobody");
    EXPECT_EQ(entries[i]["ip_address"], nullptr);
    EXPECT_EQ(entries[i]["user_agent"], nullptr);
  }
  // Leaving details out is an error, while an explicit null was accepted above as a value. The two
  // must not be merged when the argument is read.
  EXPECT_EQ(failure("log_audit_event", {{"userId", "u"}, {"action", "a"}, {"resource", "r"}}),
            "invalid args `details` for command `log_audit_event`: command log_audit_event "
            "missing required key details");
  EXPECT_EQ(success("get_audit_logs").size(), std::size(kinds));
}

TEST_F(Console, ThresholdsAreReadAs32BitFloatsAndWrittenWidened) {
  Json config = default_instance_config();
  // 80 comes back as 80.0. The float nearest to 0.1 is 0.10000000149011612 once widened to a
  // double. 1e39 is past the largest float, about 3.4e38, so it becomes infinity, which JSON can't
  // hold and which is written as null. -2.5 is exact and its sign is no obstacle.
  config["alert_thresholds"] = {
      {"cpu_usage", 80}, {"memory_usage", 0.1}, {"disk_usage", 1e39}, {"threat_score", -2.5}};
  add_instance("edge", config);
  auto instance = success("get_managed_instances")[0];
  EXPECT_EQ(instance["config"]["alert_thresholds"].dump(),
            R"({"cpu_usage":80.0,"memory_usage":0.10000000149011612,"disk_usage":null,)"
            R"("threat_score":-2.5})");
  EXPECT_EQ(instance["status"], "Offline") << "nothing has been heard from it";
  EXPECT_EQ(instance["version"], "1.0.0");
  EXPECT_EQ(instance["modules"], Json::array());
  EXPECT_EQ(instance["last_heartbeat"], nullptr);
}

TEST_F(Console, AConfigGivenAsArraysIsReadLikeTheObject) {
  // Values are taken by position: auto_update, monitoring_enabled, the four thresholds, then the
  // four compliance settings. The object form below gives the same values with its fields in
  // another order and an unknown "extra", which is ignored.
  add_instance("as-array", Json::parse("[true, false, [1, 2, 3, 4], [true, true, false, false]]"));
  add_instance("as-object", Json::parse(R"({"compliance_settings":{"gdpr_enabled":true,
    "hipaa_enabled":true,"pci_dss_enabled":false,"auto_reporting":false,"extra":1},
    "auto_update":true,"monitoring_enabled":false,"alert_thresholds":
    {"cpu_usage":1,"memory_usage":2,"disk_usage":3,"threat_score":4}})"));
  auto instances = success("get_managed_instances");
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[0]["config"], instances[1]["config"]);
}

TEST_F(Console, AnIllFormedConfigIsRefusedWithItsReasonAndNothingStored) {
  struct Case {
    const char* config;
    const char* reason;
  };
  // Covers a missing field, a repeated one, wrong types and wrong lengths. An inner array that is
  // too short and an outer one that is too long get different texts.
  const Case cases[] = {
      {R"({"auto_update":true,"alert_thresholds":[1,2,3,4],"compliance_settings":[true,true,true,true]})",
       "missing field `monitoring_enabled`"},
      {R"({"auto_update":true,"auto_update":false,"monitoring_enabled":true,
           "alert_thresholds":[1,2,3,4],"compliance_settings":[true,true,true,true]})",
       "duplicate field `auto_update`"},
      {R"([true, "yes", [1,2,3,4], [true,true,true,true]])",
       R"(invalid type: string "yes", expected a boolean)"},
      {R"([true, true, [1,2,3], [true,true,true,true]])",
       "invalid length 3, expected struct AlertThresholds with 4 elements"},
      {R"([true, true, [1,2,3,4], [true,true,true,true], 5])",
       "invalid length 5, expected fewer elements in array"},
      {R"([true, true, [1,2,"3",4], [true,true,true,true]])",
       R"(invalid type: string "3", expected f32)"},
      {R"([true, true, [1,2,null,4], [true,true,true,true]])", "invalid type: null, expected f32"},
  };
  for (const auto& c : cases) {
    // The text with auto_update twice gets through parse_strict, since value() would throw
    // otherwise. The repeat is therefore refused by the command's decoding and carries its prefix.
    EXPECT_EQ(failure("register_instance", {{"name", "n"},
                                            {"endpoint", "e"},
                                            {"config", ipc::parse_strict(c.config).value()}}),
              std::string("invalid args `config` for command `register_instance`: ") + c.reason)
        << c.config;
  }
  EXPECT_EQ(success("get_managed_instances"), Json::array());
}

TEST_F(Console, AStatusUpdateMovesTheHeartbeatAndTheOnlineCount) {
  std::string id = add_instance("web-01");
  add_instance("web-02");
  EXPECT_EQ(success("get_management_dashboard_data")["online_instances"], 0)
      << "a registered instance is not online before anything is heard from it";
  // Moves the time from 08:00:00 to 08:01:30, so the heartbeat expected below can't be mistaken
  // for the time of registration.
  clock_->advance(90s);
  success("update_instance_status", {{"instanceId", id}, {"status", "Online"}});
  auto dashboard = success("get_management_dashboard_data");
  EXPECT_EQ(dashboard["total_instances"], 2);
  EXPECT_EQ(dashboard["online_instances"], 1);
  // The other instance has to stay Offline with a null heartbeat, which shows that the update
  // touched just the one named.
  for (const auto& instance : success("get_managed_instances")) {
    EXPECT_EQ(instance["status"], instance["id"] == id ? "Online" : "Offline");
    EXPECT_EQ(instance["last_heartbeat"],
              instance["id"] == id ? Json("2026-05-01T08:01:30Z") : Json(nullptr));
  }
  // Reporting Online again must not raise the count. It follows changes of status, not the number
  // of reports, and falls back to zero when the instance leaves Online.
  success("update_instance_status", {{"instanceId", id}, {"status", "Online"}});
  EXPECT_EQ(success("get_management_dashboard_data")["online_instances"], 1);
  success("update_instance_status", {{"instanceId", id}, {"status", "Maintenance"}});
  EXPECT_EQ(success("get_management_dashboard_data")["online_instances"], 0);
  EXPECT_EQ(failure("update_instance_status", {{"instanceId", id}, {"status", "online"}}),
            "invalid args `status` for command `update_instance_status`: unknown variant "
            "`online`, expected one of `Online`, `Offline`, `Maintenance`, `Error`");
  // The status is valid here, so the refusal comes from the lookup of the instance.
  EXPECT_EQ(failure("update_instance_status", {{"instanceId", "x"}, {"status", "Error"}}),
            "Instance x not found");
}

TEST_F(Console, ABlankNameOrAddressIsRefusedWithTheFieldItLacks) {
  const Json config = default_instance_config();
  struct Case {
    const char* command;
    Json args;
    const char* text;
  };
  // Blank means empty or made of white space, tabs and line ends included. In the second row both
  // fields are blank, and the username is the one reported.
  const Case cases[] = {
      {"create_user",
       {{"username", ""}, {"email", "a@corp"}, {"role", "Admin"}},
       "Username is required"},
      {"create_user",
       {{"username", " \t "}, {"email", ""}, {"role", "Admin"}},
       "Username is required"},
      {"create_user",
       {{"username", "alice"}, {"email", ""}, {"role", "Admin"}},
       "Email is required"},
      {"create_user",
       {{"username", "alice"}, {"email", "\n"}, {"role", "Admin"}},
       "Email is required"},
      {"register_instance",
       {{"name", ""}, {"endpoint", "https://a:8443"}, {"config", config}},
       "Instance name is required"},
      {"register_instance",
       {{"name", "edge"}, {"endpoint", "  "}, {"config", config}},
       "Endpoint is required"},
      {"create_security_policy",
       {{"name", " "}, {"description", "d"}, {"rules", Json::array()}},
       "Policy name is required"},
  };
  const Json before = success("get_management_dashboard_data");
  for (const auto& c : cases) EXPECT_EQ(failure(c.command, c.args), c.text) << c.args.dump();
  EXPECT_EQ(success("get_management_dashboard_data"), before);
  // The counts alone could hide a record that was stored but not counted, so the list is looked at
  // as well.
  EXPECT_EQ(success("get_users"), Json::array());
  // A name with blanks around it is a name.
  EXPECT_EQ(success("create_user", {{"username", " bob "}, {"email", "b@corp"}, {"role", "Admin"}})
                .is_string(),
            true);
}

// The severity is free text: policies built with "whatever" are accepted, so it is not held to the
// spellings of AlertLevel.
Json rule(const std::string& id, Json parameters = Json::object()) {
  return {{"id", id},
          {"condition", "failed_logins > 5"},
          {"action", "lock"},
          {"severity", "whatever"},
          {"parameters", std::move(parameters)}};
}

TEST_F(Console, APolicyKeepsItsRulesInOrderAndIsEnabled) {
  // The third rule is given as an array, read by position as id, condition, action, severity and
  // parameters. It comes back as an object like the others.
  Json rules = {rule("r2", {{"window", "10m"}, {"count", "5"}}), rule("r1"),
                Json::parse(R"(["r3","c","a","s",{"k":"v"}])")};
  success("create_security_policy", {{"name", "Lockout"}, {"description", "d"}, {"rules", rules}});
  auto policy = success("get_security_policies")[0];
  EXPECT_EQ(policy["rules"].size(), 3u);
  EXPECT_EQ(policy["rules"][0]["id"], "r2");
  // The parameters went in with window first, and the expected object names count first.
  EXPECT_EQ(policy["rules"][0]["parameters"], Json::parse(R"({"count":"5","window":"10m"})"));
  EXPECT_EQ(policy["rules"][1]["id"], "r1");
  EXPECT_EQ(policy["rules"][2], Json::parse(R"({"id":"r3","condition":"c","action":"a",
                                                "severity":"s","parameters":{"k":"v"}})"));
  EXPECT_EQ(policy["enabled"], true);
  EXPECT_EQ(policy["created_at"], "2026-05-01T08:00:00Z");
  EXPECT_EQ(policy["created_at"], policy["updated_at"]);
  EXPECT_EQ(success("get_management_dashboard_data")["policies_count"], 1);

  // Parameter values have to be strings, so the number 5 is refused. The error names the top-level
  // argument, rules, and not the parameter inside it.
  EXPECT_EQ(failure("create_security_policy",
                    {{"name", "n"}, {"description", "d"}, {"rules", {rule("x", {{"n", 5}})}}}),
            "invalid args `rules` for command `create_security_policy`: invalid type: integer "
            "`5`, expected a string");
  EXPECT_EQ(failure("create_security_policy", {{"name", "n"}, {"description", "d"}}),
            "invalid args `rules` for command `create_security_policy`: command "
            "create_security_policy missing required key rules");
  EXPECT_EQ(success("get_security_policies").size(), 1u);
}

TEST_F(Console, AlertsKeepTheirOrderAndResolveAgainAndAgain) {
  std::string first = success("create_management_alert",
                              {{"level", "Critical"}, {"title", "t1"}, {"message", "m1"}});
  std::string second =
      success("create_management_alert",
              {{"level", "Info"}, {"title", "t2"}, {"message", "m2"}, {"instanceId", "i-9"}});
  auto alerts = success("get_management_alerts");
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0]["id"], first);
  // No instanceId was passed for this alert, which shows as null rather than as a missing key.
  EXPECT_EQ(alerts[0]["instance_id"], nullptr);
  EXPECT_EQ(alerts[1]["instance_id"], "i-9");
  EXPECT_EQ(alerts[0]["resolved_at"], nullptr);
  EXPECT_EQ(success("get_management_dashboard_data")["active_alerts"], 2);

  // The clock moves before each of the two calls, so the stored time tells which of them set it.
  clock_->advance(1s);
  EXPECT_EQ(success("resolve_management_alert", {{"alertId", first}}), nullptr);
  clock_->advance(1s);
  EXPECT_EQ(success("resolve_management_alert", {{"alertId", first}}), nullptr);
  alerts = success("get_management_alerts");
  EXPECT_EQ(alerts[0]["resolved"], true);
  // The second call wins: 08:00:02 replaces 08:00:01. The active count still goes down by one
  // only, from two to one.
  EXPECT_EQ(alerts[0]["resolved_at"], "2026-05-01T08:00:02Z");
  EXPECT_EQ(success("get_management_dashboard_data")["active_alerts"], 1);
  EXPECT_EQ(failure("resolve_management_alert", {{"alertId", "x"}}), "Alert x not found");
  EXPECT_EQ(
      failure("create_management_alert", {{"level", "warning"}, {"title", "t"}, {"message", "m"}}),
      "invalid args `level` for command `create_management_alert`: unknown variant "
      "`warning`, expected one of `Info`, `Warning`, `Error`, `Critical`");
  EXPECT_EQ(success("get_management_alerts").size(), 2u);
}

// Texts are counted in bytes: 1365 three-byte characters and two letters are 4097 bytes.
TEST_F(Console, SizesAreBoundedByTheArgumentReaders) {
  std::string euros;
  for (int i = 0; i < 1365; ++i) euros += "\u20ac";
  // The euro text has just 1,367 characters, so a limit that counted characters would let it
  // through. The other two texts sit exactly on their limits.
  const std::string at_limit(4096, 'x'), over_bytes = euros + "ab", long_at(65'536, 'm');
  Json many_rules = Json::array(), too_many_rules = Json::array();
  for (int i = 0; i < 256; ++i) many_rules.push_back(rule(std::to_string(i)));
  too_many_rules = many_rules;
  too_many_rules.push_back(rule("257"));
  Json many_parameters = Json::object();
  // Keys "0" to "255" make 256 parameters, the most a rule may carry. The copy below gets one
  // more.
  for (int i = 0; i < 256; ++i) many_parameters[std::to_string(i)] = "v";
  Json too_many_parameters = many_parameters;
  too_many_parameters["256"] = "v";
  Json big_details = std::string(65'534, 'd');  // written with its two quotes: 65,536 bytes

  // The rows with nullptr sit on a limit and are accepted, and the others go just past it and name
  // the argument refused. Ids, names and parameter keys stop at 4,096 bytes, while messages,
  // descriptions and details stop at 65,536. The last row wraps the largest details in an array,
  // whose two brackets make 65,538 bytes.
  const std::vector<BoundCase> cases = {
      {"create_user", {{"username", at_limit}, {"email", "e1"}, {"role", "Admin"}}, nullptr, ""},
      {"create_user",
       {{"username", over_bytes}, {"email", "e2"}, {"role", "Admin"}},
       "username",
       "longer than 4096 bytes"},
      {"register_instance",
       {{"name", "n"}, {"endpoint", at_limit + "y"}, {"config", default_instance_config()}},
       "endpoint",
       "longer than 4096 bytes"},
      {"create_management_alert",
       {{"level", "Info"}, {"title", "t"}, {"message", long_at}},
       nullptr,
       ""},
      {"create_management_alert",
       {{"level", "Info"}, {"title", "t"}, {"message", long_at + "m"}},
       "message",
       "longer than 65536 bytes"},
      {"create_management_alert",
       {{"level", "Info"}, {"title", "t"}, {"message", "m"}, {"instanceId", over_bytes}},
       "instanceId",
       "longer than 4096 bytes"},
      {"create_security_policy",
       {{"name", "n"}, {"description", long_at}, {"rules", many_rules}},
       nullptr,
       ""},
      {"create_security_policy",
       {{"name", "n"}, {"description", "d"}, {"rules", too_many_rules}},
       "rules",
       "more than 256 items"},
      {"create_security_policy",
       {{"name", "n"}, {"description", "d"}, {"rules", {rule("p", many_parameters)}}},
       nullptr,
       ""},
      {"create_security_policy",
       {{"name", "n"}, {"description", "d"}, {"rules", {rule("p", too_many_parameters)}}},
       "rules",
       "more than 256 items"},
      {"create_security_policy",
       {{"name", "n"}, {"description", "d"}, {"rules", {rule(over_bytes)}}},
       "rules",
       "longer than 4096 bytes"},
      {"create_security_policy",
       {{"name", "n"}, {"description", "d"}, {"rules", {rule("k", {{over_bytes, "v"}})}}},
       "rules",
       "longer than 4096 bytes"},
      {"log_audit_event",
       {{"userId", "u"}, {"action", "a"}, {"resource", "r"}, {"details", big_details}},
       nullptr,
       ""},
      {"log_audit_event",
       {{"userId", "u"}, {"action", "a"}, {"resource", "r"}, {"details", {big_details}}},
       "details",
       "longer than 65536 bytes"},
  };
  expect_bound_cases(harness_, cases, [&] { return success("get_management_dashboard_data"); });
  // Two rows call create_user and one of them is refused, so a single user is left.
  EXPECT_EQ(success("get_users").size(), 1u);
}

TEST_F(Console, RecordsLastOnlyAsLongAsTheProcess) {
  // An unusual text, put into each field that takes free text below, so that finding it in a file
  // could only come from these records.
  const std::string marker = "console-marker-5c1d";
  add_user(marker, marker + "@corp");
  add_instance(marker);
  success("log_audit_event",
          {{"userId", marker}, {"action", marker}, {"resource", marker}, {"details", marker}});
  for (const auto& entry : std::filesystem::recursive_directory_iterator(app_data_.folder())) {
    if (!entry.is_regular_file()) continue;
    // Read as binary so that the bytes are searched as they are on disk, whatever kind of file it
    // is.
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find(marker), std::string::npos) << entry.path();
  }
  management::reset_console_store();  // a restart
  EXPECT_EQ(success("get_users"), Json::array());
  EXPECT_EQ(success("get_managed_instances"), Json::array());
  EXPECT_EQ(success("get_audit_logs"), Json::array());
}

// The page's old calls name commands that never existed; none is added.
TEST(ConsoleCommands, TheNamesThePageNoLongerCallsStayUnknown) {
  ipc::Registry registry;
  // The full set of commands is registered, not just the console's, so none of these names can be
  // supplied by another module unnoticed.
  cmd::register_all_commands(registry);
  DispatchHarness harness(registry);
  // The names are called without arguments, and the answer is about the name itself, not about
  // missing keys.
  for (const char* name : {"register_managed_instance", "remove_managed_instance",
                           "reset_user_password", "delete_user", "disable_security_policy"})
    EXPECT_EQ(harness.failure(name), std::string("command ") + name + " not found");
}

}  // namespace
}  // namespace hx::test
