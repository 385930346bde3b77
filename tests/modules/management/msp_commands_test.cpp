// The six management-server commands through the real dispatcher.

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "management_fixture.h"
#include "modules/management/msp_enrolment.h"
#include "modules/management/msp_protocol.h"
#include "modules/management/msp_startup.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

using ipc::Json;
using management::msp_heartbeat_started;
using management::msp_heartbeat_tasks_alive;
using namespace std::chrono_literals;

// Sends commands through the dispatcher to a loopback management server and checks each effect
// where it lands: the reply, the settings table, the credential store, the in-memory configuration
// and the requests the server recorded. A configure puts the key in the store and the rest in the
// settings, then checks the server's health and starts the heartbeat task; a disconnect undoes
// this. The race tests send commands at the same moment and demand that a URL and a key stay
// paired. The heartbeat task runs beside the test's thread, so its effects are waited for before
// they are counted.
const std::string kSecretKey = "sk-msp-0123456789-secret";

// The helpers look at stored data directly instead of through the commands, so that a command
// which reports success without having stored anything is still caught.
class MspCommands : public Management {
 protected:
  // The interval is Json so that a test can pass any value. One second is the default because it
  // lets several heartbeats arrive within one test.
  Json configure(const std::string& url, const std::string& key = kSecretKey, Json interval = 1) {
    return success("configure_msp_server",
                   {{"serverUrl", url}, {"apiKey", key}, {"heartbeatInterval", interval}});
  }
  // Every byte the program keeps in its data folder.
  std::string stored_bytes() {
    // Reads raw files instead of querying the settings, so a key left in any table or in a side
    // file of SQLite would be found too.
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(app_data_.folder()))
      if (entry.is_regular_file()) all += read_file(entry.path());
    return all;
  }
  std::string stored_config() { return setting("msp_config").value_or("<none>"); }

  // Sends each command at once, so that they run side by side, and waits for all their replies.
  void side_by_side(const std::vector<std::pair<std::string, Json>>& commands) {
    // Replies are counted from here on, since earlier commands of the same test have left theirs
    // in the harness. With 4 replies before and 2 commands, the wait is for 6 and the loop checks
    // indexes 4 and 5. A failed ASSERT leaves only this helper, which is why the callers' loops
    // also test HasFailure().
    const std::size_t before = harness_.replies().size();
    for (const auto& [command, args] : commands) harness_.send(command, args);
    ASSERT_TRUE(harness_.wait_for_replies(before + commands.size()));
    const auto replies = harness_.replies();
    for (std::size_t i = before; i < replies.size(); ++i)
      EXPECT_EQ(replies[i].outcome, ipc::Outcome::Success) << replies[i].value.dump();
  }
  // The program ends and starts again: only the stored configuration and key are left.
  void restart() {
    // The order matters: a stop only asks the task to end, so the wait comes before the reset. A
    // task still running could otherwise work with the state that is being cleared under it.
    management::stop_msp_heartbeat_loop();
    ASSERT_TRUE(wait_until([] { return msp_heartbeat_tasks_alive() == 0; }));
    management::reset_msp_state();
    std::ostringstream warnings;
    management::resume_msp_heartbeat(warnings);
    EXPECT_EQ(warnings.str(), "");
  }
  // The URL of the stored configuration, or "" when none is stored.
  std::string stored_url() {
    const std::string text = stored_config();
    // Both forms of "nothing stored" give "": no setting at all, and the empty text after a
    // disconnect. Text that is there but does not parse fails the test as well as giving "".
    if (text.empty() || text == "<none>") return "";
    auto config = management::read_stored_config(text);
    EXPECT_TRUE(config) << text;
    return config ? config->server_url : "";
  }
};

// A management server and the key that belongs to it.
struct Enrolment {
  // Not owned: the server has to outlive the enrolment, as the fixture's server and the tests'
  // local ones do.
  const FakeManagementServer* server;
  std::string key;

  // An hour between heartbeats means a task sends just its first one during a test, so further
  // requests come from a new start or an explicit send.
  Json configure_args() const {
    return {{"serverUrl", server->url()}, {"apiKey", key}, {"heartbeatInterval", 3600}};
  }
  // Every heartbeat (or other request to `path`) this server was sent carries its own key.
  void expect_only_its_key(const std::string& path = kHeartbeat) const {
    // Passes when no request was recorded, so a test that needs one has to count or wait for it
    // separately.
    for (const auto& request : server->requests_to(path))
      EXPECT_EQ(Json::parse(request.body)["api_key"], key) << "sent to " << server->url();
  }
};

// Three heartbeats at an interval of one second show the task repeating, while the single /health
// request shows that the check belongs to the configure and not to each heartbeat. The stored JSON
// keeps an empty api_key field; the real key is in the credential store alone.
TEST_F(MspCommands, ConfiguringStoresTheKeyApartAndStartsHeartbeats) {
  const Json status = configure(server_.url());
  EXPECT_EQ(status["configured"], true);
  EXPECT_EQ(status["server_url"], server_.url());
  EXPECT_EQ(status["endpoint_id"], kEndpointId);
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 3));
  EXPECT_EQ(server_.count("/health"), 1u);
  EXPECT_EQ(stored_config(), R"({"server_url":")" + server_.url() +
                                 R"(","api_key":"","heartbeat_interval_secs":1,"enabled":true})");
  EXPECT_EQ(store_->raw(kKeyTarget), kSecretKey);
  EXPECT_EQ(Json::parse(server_.requests_to(kHeartbeat)[0].body)["api_key"], kSecretKey);
  EXPECT_EQ(success("get_msp_status")["connected"], true);
  // The key is nowhere in the database files, the emulated host's state or the output.
  EXPECT_EQ(stored_bytes().find(kSecretKey), std::string::npos);
  for (const auto& line : lines_.out()) EXPECT_EQ(line.find(kSecretKey), std::string::npos);
  for (const auto& line : lines_.err()) EXPECT_EQ(line.find(kSecretKey), std::string::npos);
}

// A server that is down does not undo the enrolment: configuration and key are stored and the
// command succeeds, with the failure going to the error output. Only the heartbeat task is held
// back, until a configure whose health check passes.
TEST_F(MspCommands, AFailedHealthCheckConfiguresButStartsNothing) {
  server_.on("/health", {500, "down"});
  const Json status = configure(server_.url());
  EXPECT_EQ(status["configured"], true);
  EXPECT_EQ(status["connected"], false);
  EXPECT_FALSE(msp_heartbeat_started());
  EXPECT_EQ(msp_heartbeat_tasks_alive(), 0u);
  EXPECT_EQ(server_.count(kHeartbeat), 0u);
  EXPECT_EQ(lines_.err(), std::vector<std::string>{
                              "MSP health check failed: Server returned status: 500 Internal "
                              "Server Error"});
  EXPECT_NE(stored_config().find(R"("enabled":true)"), std::string::npos);
  EXPECT_EQ(store_->raw(kKeyTarget), kSecretKey);
  // A later successful configure starts the task.
  server_.on("/health", {200, ""});
  configure(server_.url());
  EXPECT_TRUE(server_.wait_for(kHeartbeat, 1));
}

TEST_F(MspCommands, AUrlTheKeyMayNotTravelToIsRefusedAndChangesNothing) {
  const std::string bad_scheme = "Invalid server URL. Must start with http:// or https://";
  const std::string off_machine =
      "Invalid server URL. http:// is allowed only for a server on this computer; use https://";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"ftp://127.0.0.1", bad_scheme},
      {"HTTP://127.0.0.1", bad_scheme},
      {"", bad_scheme},
      {"http://msp.example.com", off_machine},
      {"http://0.0.0.0:1234", off_machine},
      {"http://", off_machine},
  };
  for (const auto& [url, text] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(failure("configure_msp_server", {{"serverUrl", url}, {"apiKey", "k"}}), text);
  }
  EXPECT_EQ(store_->calls(), 0);
  EXPECT_EQ(setting("msp_config"), std::nullopt);
  EXPECT_EQ(success("get_msp_status")["configured"], false);
  EXPECT_EQ(server_.requests().size(), 0u);
}

// Absent and null both give 60, while 0 is stored as 0: the lower bound is applied when the task
// waits, not here. The largest u64 has to survive the way through JSON unchanged, which a signed
// or floating-point step would break. An empty key is accepted too.
TEST_F(MspCommands, TheIntervalIsSixtyWhenAbsentAndKeptAsGiven) {
  server_.on("/health", {503, ""});  // no task in this test
  const std::vector<std::pair<Json, std::string>> cases{
      {Json::object(), "60"},
      {{{"heartbeatInterval", nullptr}}, "60"},
      {{{"heartbeatInterval", 0}}, "0"},
      {{{"heartbeatInterval", 18446744073709551615ull}}, "18446744073709551615"}};
  // Copies each case because the URL and the key are added to its arguments. The comma in the
  // search text ends the number, so that an expected 60 does not match a stored 600.
  for (auto [args, stored] : cases) {
    SCOPED_TRACE(args.dump());
    args["serverUrl"] = server_.url();
    args["apiKey"] = "";
    success("configure_msp_server", args);
    EXPECT_NE(stored_config().find(R"("heartbeat_interval_secs":)" + stored + ","),
              std::string::npos)
        << stored_config();
    EXPECT_EQ(management::current_msp_config().heartbeat_interval_secs, std::stoull(stored));
  }
}

// The first argument at fault decides the text. An apiKey of the wrong type goes unmentioned while
// serverUrl is missing, and source is named before description although both are absent. Bad
// arguments end the command before the store or the server is touched.
TEST_F(MspCommands, ArgumentsAreReadInOrderWithTheDispatchersTexts) {
  const std::string prefix =
      "invalid args `heartbeatInterval` for command `configure_msp_server`: ";
  const std::vector<std::pair<Json, std::string>> cases{
      {{{"heartbeatInterval", -1}}, prefix + "invalid value: integer `-1`, expected u64"},
      {{{"heartbeatInterval", 1.5}}, prefix + "invalid type: floating point `1.5`, expected u64"},
      {{{"heartbeatInterval", "60"}}, prefix + "invalid type: string \"60\", expected u64"},
  };
  for (auto [args, text] : cases) {
    SCOPED_TRACE(text);
    args["serverUrl"] = server_.url();
    args["apiKey"] = "k";
    EXPECT_EQ(failure("configure_msp_server", args), text);
  }
  EXPECT_EQ(failure("configure_msp_server", {{"apiKey", 5}}),
            "invalid args `serverUrl` for command `configure_msp_server`: command "
            "configure_msp_server missing required key serverUrl");
  EXPECT_EQ(failure("configure_msp_server", {{"serverUrl", server_.url()}}),
            "invalid args `apiKey` for command `configure_msp_server`: command "
            "configure_msp_server missing required key apiKey");
  EXPECT_EQ(failure("report_security_event", {{"eventType", "e"}, {"severity", "low"}}),
            "invalid args `source` for command `report_security_event`: command "
            "report_security_event missing required key source");
  EXPECT_EQ(store_->calls(), 0);
  EXPECT_EQ(server_.requests().size(), 0u);
}

// A URL and a key are short texts and are kept; an event's texts go to the server.
TEST_F(MspCommands, TheTextsACallerHandsOverAreBounded) {
  // Each text is one byte over its limit: 4096 for names, URLs and keys, 65536 for descriptions
  // and metadata. The metadata object is longer still, by the braces, key and quotes around the
  // message.
  const std::string name(4097, 'n'), message(65'537, 'm');
  auto event = [](const Json& changes) {
    Json args = {{"eventType", "e"}, {"severity", "low"}, {"source", "s"}, {"description", "d"}};
    args.update(changes);
    return args;
  };
  const BoundCase cases[] = {
      {"configure_msp_server",
       {{"serverUrl", server_.url() + "/" + name}, {"apiKey", "k"}},
       "serverUrl",
       "longer than 4096 bytes"},
      {"configure_msp_server",
       {{"serverUrl", server_.url()}, {"apiKey", name}},
       "apiKey",
       "longer than 4096 bytes"},
      {"report_security_event", event({{"eventType", name}}), "eventType",
       "longer than 4096 bytes"},
      {"report_security_event", event({{"description", message}}), "description",
       "longer than 65536 bytes"},
      {"report_security_event", event({{"metadata", {{"k", message}}}}), "metadata",
       "longer than 65536 bytes"},
      {"report_security_event", event({{"metadata", nullptr}}), nullptr, ""},
  };
  // Gathers what a refused call has to leave unchanged: the stored configuration, the number of
  // store calls and the number of requests.
  expect_bound_cases(harness_, cases, [&] {
    return Json{stored_config(), store_->calls(), server_.requests().size()};
  });
}

// The key is written first, so a store that cannot be reached ends the command before the setting,
// the memory or the network is involved. Any other order could leave a stored URL whose key was
// lost, or the key in the database.
TEST_F(MspCommands, WithoutAReachableStoreConfiguringChangesNothing) {
  store_->fail_with(platform::credential_unreachable("no D-Bus session bus"));
  EXPECT_EQ(failure("configure_msp_server", {{"serverUrl", server_.url()}, {"apiKey", kSecretKey}}),
            "Failed to save config: Couldn't access platform secure storage: no D-Bus session bus");
  EXPECT_EQ(setting("msp_config"), std::nullopt);
  EXPECT_EQ(management::current_msp_config().server_url, "");
  EXPECT_EQ(server_.requests().size(), 0u);
  EXPECT_EQ(stored_bytes().find(kSecretKey), std::string::npos);
}

// The limit is in units of which each character here takes two: 1281 characters make 2562, just
// over 2560, while 1280 would make exactly 2560.
TEST_F(MspCommands, AKeyTooLongForTheStoreIsRefusedBeforeAnythingChanges) {
  EXPECT_EQ(failure("configure_msp_server",
                    {{"serverUrl", server_.url()}, {"apiKey", std::string(1281, 'k')}}),
            "Failed to save config: Attribute 'password' is longer than platform limit of 2560 "
            "chars");
  EXPECT_EQ(setting("msp_config"), std::nullopt);
}

// The configuration becomes empty text and the key is removed, but the endpoint id and the time of
// the last heartbeat stay. A second disconnect succeeds as well, so callers need not know whether
// one is due.
TEST_F(MspCommands, DisconnectingStopsHeartbeatsAndForgetsEverything) {
  configure(server_.url());
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 1));
  EXPECT_EQ(success("disconnect_msp_server"), nullptr);
  EXPECT_FALSE(msp_heartbeat_started());
  ASSERT_TRUE(wait_until([] { return msp_heartbeat_tasks_alive() == 0; }));
  // Counted once no task is alive, so that a later increase could come only from
  // send_heartbeat_now, which has to refuse without sending.
  const std::size_t sent = server_.count(kHeartbeat);
  const Json status = success("get_msp_status");
  EXPECT_EQ(status["configured"], false);
  EXPECT_EQ(status["server_url"], nullptr);
  // Still heard from lately: connected rests on the last accepted heartbeat alone.
  EXPECT_EQ(status["connected"], true);
  EXPECT_EQ(setting("msp_config"), "");
  EXPECT_EQ(store_->raw(kKeyTarget), std::nullopt);
  EXPECT_NE(setting("last_heartbeat"), std::nullopt);
  EXPECT_EQ(setting("endpoint_id"), kEndpointId);
  EXPECT_EQ(success("disconnect_msp_server"), nullptr);
  EXPECT_EQ(failure("send_heartbeat_now"), "MSP not configured");
  EXPECT_EQ(server_.count(kHeartbeat), sent);
}

// Here a configuration is stored, so a key may be left in the unreachable store and the failure is
// reported. The task is stopped and the setting emptied before the key is removed, which is why
// both hold in spite of the error.
TEST_F(MspCommands, DisconnectReportsAStoreItCannotReach) {
  configure(server_.url());
  store_->fail_with(platform::credential_unreachable("locked"));
  EXPECT_EQ(failure("disconnect_msp_server"),
            "Failed to clear config: Couldn't access platform secure storage: locked");
  // What came before the store stays done.
  EXPECT_FALSE(msp_heartbeat_started());
  EXPECT_EQ(setting("msp_config"), "");
  EXPECT_EQ(success("get_msp_status")["configured"], false);
}

// Without a reachable store no key was ever stored (a configure needs the store first), so there
// is nothing left to clear.
TEST_F(MspCommands, DisconnectWithNothingStoredSucceedsWhereTheStoreCannotBeReached) {
  store_->fail_with(platform::credential_unreachable("no D-Bus session bus"));
  EXPECT_EQ(success("disconnect_msp_server"), nullptr);
  EXPECT_EQ(failure("configure_msp_server", {{"serverUrl", server_.url()}, {"apiKey", kSecretKey}}),
            "Failed to save config: Couldn't access platform secure storage: no D-Bus session bus");
  EXPECT_EQ(success("disconnect_msp_server"), nullptr);
  EXPECT_EQ(success("disconnect_msp_server"), nullptr);
  EXPECT_EQ(setting("msp_config"), "");
  EXPECT_EQ(success("get_msp_status")["configured"], false);
  // Any other failure could mean that a key is still there, so it is reported even though no
  // configuration is stored.
  store_->fail_with(platform::credential_failure("the store broke"));
  EXPECT_EQ(failure("disconnect_msp_server"),
            "Failed to clear config: Platform secure storage failure: the store broke")
      << "only an unreachable store is taken to hold nothing";
}

// The first status runs reg; a disconnect clears the keyring: either may take its time, and
// waits on a blocking-pool thread while the task thread serves the others.
TEST_F(MspCommands, TheStatusAndADisconnectHoldNoTaskThread) {
  // This has to be the first status: it works out the endpoint id by running the tool that the
  // gate holds back. While the call hangs there, the task thread must still be free for other
  // work.
  const HeldCall status = call_while_held(registry_, tools_->gate(), "get_msp_status");
  EXPECT_TRUE(status.task_thread_free);
  EXPECT_EQ(status.reply.value["endpoint_id"], kEndpointId) << status.reply.value.dump();
  // Puts a key in the store directly, so the disconnect has something to remove without a server
  // or a heartbeat task taking part.
  store_->put_raw(kKeyTarget, "k");
  const HeldCall disconnect = call_while_held(registry_, store_->gate(), "disconnect_msp_server");
  EXPECT_TRUE(disconnect.task_thread_free);
  EXPECT_EQ(disconnect.reply.outcome, ipc::Outcome::Success) << disconnect.reply.value.dump();
  EXPECT_EQ(store_->raw(kKeyTarget), std::nullopt);
}

// With 60 seconds between heartbeats, the second one so soon is the first of the new task. The old
// task may still be ending at that point, so the count of one is waited for and not checked at
// once.
TEST_F(MspCommands, DisconnectAndConfigureAgainLeaveOneTask) {
  configure(server_.url(), kSecretKey, 60);
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 1));
  success("disconnect_msp_server");
  configure(server_.url(), kSecretKey, 60);
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 2));
  ASSERT_TRUE(wait_until([] { return msp_heartbeat_tasks_alive() == 1; }));
  EXPECT_TRUE(msp_heartbeat_started());
}

// Enough rounds for two unserialised configures to interleave their writes.
constexpr int kRaceRounds = 60;

// Either configure may win, but the setting, the store and the memory must all name the same
// winner. Without serialising, one call could write its URL and the other its key, and the next
// heartbeat would hand one customer's key to the other's server.
TEST_F(MspCommands, ConfiguresSideBySideStoreOneServersUrlWithItsOwnKey) {
  FakeManagementServer other;
  const std::vector<Enrolment> enrolments{{&server_, "key-of-a"}, {&other, "key-of-b"}};
  for (int round = 0; round < kRaceRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The sending order alternates: even rounds send the fixture's server first, odd rounds the
    // other one, so neither gains from always being last.
    side_by_side({{"configure_msp_server", enrolments[round % 2].configure_args()},
                  {"configure_msp_server", enrolments[1 - round % 2].configure_args()}});
    const std::string url = stored_url();
    // An unexpected URL, an empty one included, falls to the first enrolment and then fails the
    // comparison below.
    const auto& stored = url == other.url() ? enrolments[1] : enrolments[0];
    EXPECT_EQ(url, stored.server->url());
    EXPECT_EQ(store_->raw(kKeyTarget), stored.key);
    EXPECT_EQ(management::current_msp_config().server_url, url);
    // After a restart the heartbeat goes to the stored server with the stored key.
    restart();
    success("send_heartbeat_now");
    // Looks at every heartbeat since the test began, including those of tasks started by earlier
    // rounds.
    for (const auto& enrolment : enrolments) enrolment.expect_only_its_key();
  }
}

// A request needs the URL from memory and the key from the store. If a configure slipped in
// between the two reads, the old server would be sent the new server's key. Both kinds of request
// that carry a key are put through this.
TEST_F(MspCommands, ARequestBesideAConfigureCarriesTheKeyOfItsOwnServer) {
  FakeManagementServer other;
  const Enrolment current{&server_, "key-of-a"};
  const Enrolment next{&other, "key-of-b"};
  const std::vector<std::pair<std::string, std::function<bool()>>> requests{
      {kHeartbeat, [] { return management::send_msp_heartbeat().has_value(); }},
      {kEvents,
       [] { return management::report_security_event("t", "low", "s", "d", {}).has_value(); }}};
  for (const auto& [path, send] : requests) {
    SCOPED_TRACE(path);
    // As after a start-up: the configuration in memory without its key, which is in the store.
    store_->put_raw(kKeyTarget, current.key);
    configure_state(server_.url());
    // A configure for the other server comes just as the request reads the stored key; the read
    // waits for that configure's key until it is written, or until it is clear that it cannot be.
    const std::size_t before = harness_.replies().size();
    // The hook runs inside the request's own read of the key, the one moment when a mix-up is
    // possible. A configure that is held off until the request is done never writes its key during
    // the wait, so running into the two seconds is an accepted outcome and the result is dropped.
    store_->before_next_read([&] {
      harness_.send("configure_msp_server", next.configure_args());
      (void)wait_until([&] { return store_->raw(kKeyTarget) == next.key; }, 2s);
    });
    ASSERT_TRUE(send());
    ASSERT_TRUE(harness_.wait_for_replies(before + 1));
    EXPECT_EQ(harness_.replies()[before].outcome, ipc::Outcome::Success);
    EXPECT_EQ(server_.count(path), 1u);
    current.expect_only_its_key(path);
    // The heartbeat task that configure started has sent its first heartbeat.
    ASSERT_TRUE(other.wait_for(kHeartbeat, 1));
  }
  next.expect_only_its_key();
}

// Which command wins is left open; what counts is that the URL and the key are both there or both
// gone. A URL alone would send heartbeats without a key, and a key alone would be a secret left
// behind after a disconnect.
TEST_F(MspCommands, AConfigureBesideADisconnectLeavesBothOrNone) {
  const Enrolment enrolment{&server_, kSecretKey};
  const std::pair<std::string, Json> configure{"configure_msp_server", enrolment.configure_args()};
  const std::pair<std::string, Json> disconnect{"disconnect_msp_server", Json::object()};
  for (int round = 0; round < kRaceRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    side_by_side(round % 2 ? std::vector{configure, disconnect}
                           : std::vector{disconnect, configure});
    const bool configured = !stored_url().empty();
    EXPECT_EQ(stored_url(), configured ? server_.url() : "");
    EXPECT_EQ(store_->raw(kKeyTarget),
              configured ? std::optional<std::string>(kSecretKey) : std::nullopt);
    EXPECT_EQ(success("get_msp_status")["configured"], configured);
  }
  enrolment.expect_only_its_key();
}

// The two commands differ on purpose in the test: a heartbeat asked for by the user fails with a
// reason, while an event succeeds with null and is dropped, so its reporter need not know about
// enrolment.
TEST_F(MspCommands, WithoutEnrolmentNothingIsSent) {
  EXPECT_EQ(failure("send_heartbeat_now"), "MSP not configured");
  EXPECT_EQ(success("report_security_event", {{"eventType", "e"},
                                              {"severity", "low"},
                                              {"source", "s"},
                                              {"description", "d"},
                                              {"metadata", nullptr}}),
            nullptr);
  EXPECT_EQ(server_.requests().size(), 0u);
}

// The hour-long interval rules out a second heartbeat from the task, so the count of exactly two
// is the task's first one plus the command's. The reply comes after the server's answer, so no
// wait is needed.
TEST_F(MspCommands, SendingAHeartbeatNowWorksBesideTheTask) {
  configure(server_.url(), kSecretKey, 3600);
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 1));
  const Json reply = success("send_heartbeat_now");
  EXPECT_EQ(reply.dump(), R"({"success":true,"server_time":"2026-03-01T12:00:00Z","commands":[]})");
  EXPECT_EQ(server_.count(kHeartbeat), 2u);
}

// The id does not depend on an enrolment: it is available before any configure.
TEST_F(MspCommands, TheEndpointIdIsSixteenHexDigits) {
  const Json id = success("get_endpoint_id");
  ASSERT_TRUE(id.is_string());
  EXPECT_EQ(id, kEndpointId);
}

}  // namespace
}  // namespace hx::test
