// The three requests against a loopback management server: paths, headers and bodies byte for
// byte, the reading of the heartbeat's reply, and every failure text.

#include "modules/management/msp_protocol.h"
#include "modules/management/msp_url.h"

#include <atomic>
#include <limits>
#include <string>
#include <vector>

#include "fakes/fixed_clock.h"
#include "fakes/test_certificate.h"
#include "management_fixture.h"

namespace hx::test {
namespace {

using ipc::Json;
using namespace std::chrono_literals;

// 2026-03-01T12:00:00Z
constexpr platform::SystemTime kNoon{std::chrono::seconds(1'772'366'400)};

// Calls the health check, the heartbeat and the event report directly and compares what the
// loopback server recorded with the expected bytes. The configuration goes straight into memory,
// past the checks of the configure command, so each request has to check it again itself. A
// heartbeat gathers its body from the faked machine, the database and the credential store, and
// only a reply that reads completely updates last_heartbeat and has its commands handled. Failures
// come back as text with a prefix for each kind of request. The last tests repeat the exchange
// over TLS with certificates made for the purpose.
class MspProtocol : public Management {
 protected:
  // A fixed system name and version make the heartbeat's body the same on every machine that runs
  // the tests.
  MspProtocol() { machine_->set_os({"Debian GNU/Linux", "12"}); }

  // Ids are the status plus a number, such as detected0, so different statuses do not collide. A
  // second call with the same status would repeat its ids unless the earlier rows are deleted
  // first.
  void add_threats(int count, const std::string& status = "detected") {
    SqliteFile db(app_data_.database_file());
    for (int i = 0; i < count; ++i)
      db.exec("INSERT INTO threats (id, name, severity, status) VALUES ('" + status +
              std::to_string(i) + "', 'x', 'high', '" + status + "')");
  }
  // Takes the latest heartbeat, so a loop can send and look in turn. When none was sent it fails
  // the test and returns null JSON instead of reading past an empty list.
  Json heartbeat_body() {
    auto sent = server_.requests_to(kHeartbeat);
    EXPECT_FALSE(sent.empty());
    return sent.empty() ? Json() : Json::parse(sent.back().body);
  }
  // An accepted heartbeat fails the test here and gives "", which then matches no expected failure
  // text.
  std::string heartbeat_failure() {
    auto sent = management::send_msp_heartbeat();
    EXPECT_FALSE(sent) << "the heartbeat was accepted";
    return sent ? "" : sent.error();
  }
  // Header names other than those every HTTP client sends.
  static std::vector<std::string> own_headers(const RecordedRequest& request) {
    std::vector<std::string> names;
    for (const auto& [name, value] : request.headers) {
      std::string lower = name;
      // Header names do not depend on case, so they are lowered before the comparison. The cast to
      // unsigned char is needed because tolower is undefined for negative values, which a plain
      // char can hold.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower != "host" && lower != "accept" && lower != "content-length")
        names.push_back(lower + ": " + value);
    }
    return names;
  }
};

// Compared as text and not as parsed JSON, which would hide a change in the order of the fields.
// The exact list of headers also shows that the key travels in the body alone.
TEST_F(MspProtocol, TheHeartbeatIsOnePostOfTheBodyInItsOrder) {
  configure_state(server_.url(), "state-key");
  auto sent = management::send_msp_heartbeat();
  ASSERT_TRUE(sent) << sent.error();
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, kHeartbeat);
  EXPECT_EQ(requests[0].body,
            R"({"endpoint_id":"4b87aabe698f7dc7","api_key":"state-key","hostname":"test-host",)"
            R"("os_name":"Debian GNU/Linux","os_version":"12","agent_version":"0.1.0",)"
            R"("security_score":100,"threats_detected":0,)"
            R"("metadata":{"uptime_secs":0,"last_scan":null}})");
  EXPECT_EQ(own_headers(requests[0]), std::vector<std::string>{"content-type: application/json"});
}

// The check runs with a key in the state, and neither a header nor a body may carry it.
TEST_F(MspProtocol, TheHealthCheckIsABareGet) {
  configure_state(server_.url(), "state-key");
  ASSERT_TRUE(management::check_msp_health());
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/health");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(own_headers(requests[0]), std::vector<std::string>{});
}

// Only threats with the status detected count; the four resolved and two quarantined ones stay in
// the table throughout and change nothing. Three unresolved give 100 - 3 × 5 = 85, ten give
// exactly 50, and 25 would give -25 but stop at 50.
TEST_F(MspProtocol, TheScoreFallsFivePointsPerUnresolvedThreatDownToFifty) {
  configure_state(server_.url());
  add_threats(4, "resolved");
  add_threats(2, "quarantined");
  const std::pair<int, int> cases[] = {{0, 100}, {3, 85}, {10, 50}, {25, 50}};
  for (const auto& [unresolved, score] : cases) {
    SCOPED_TRACE(unresolved);
    // Clears the previous case's rows, which would otherwise add to the count and share ids with
    // the new ones.
    SqliteFile(app_data_.database_file()).exec("DELETE FROM threats WHERE status = 'detected'");
    add_threats(unresolved);
    ASSERT_TRUE(management::send_msp_heartbeat());
    EXPECT_EQ(heartbeat_body()["security_score"], score);
    EXPECT_EQ(heartbeat_body()["threats_detected"], unresolved);
  }
  // Five times the largest 32-bit number does not fit 32 bits, so the floor must hold without the
  // product overflowing.
  EXPECT_EQ(management::security_score(std::numeric_limits<std::int32_t>::max()), 50);
}

// The setting is passed on as stored, offset form included, and not rewritten.
TEST_F(MspProtocol, TheLastScanSettingTravelsInTheMetadata) {
  configure_state(server_.url());
  set_setting("last_scan", "2026-02-28T10:00:00+00:00");
  ASSERT_TRUE(management::send_msp_heartbeat());
  EXPECT_EQ(heartbeat_body()["metadata"],
            Json({{"uptime_secs", 0}, {"last_scan", "2026-02-28T10:00:00+00:00"}}));
}

// A heartbeat still goes out when nothing can be looked up: names become "unknown", and threats
// that cannot be counted are taken as none, which gives the full score. The endpoint id differs
// from the usual one because the host name is part of what it is made from.
TEST_F(MspProtocol, WithoutADatabaseTheHeartbeatSendsTheFallBacks) {
  configure_state(server_.url());
  core::reset_database();
  machine_->set_os({});
  machine_->set_host_name(std::nullopt);
  ASSERT_TRUE(management::send_msp_heartbeat());
  const Json body = heartbeat_body();
  EXPECT_EQ(body["endpoint_id"], "d2c5d123347c99ad") << "unknown + the fixture's GUID";
  EXPECT_EQ(body["hostname"], "unknown");
  EXPECT_EQ(body["os_name"], "unknown");
  EXPECT_EQ(body["os_version"], "unknown");
  EXPECT_EQ(body["security_score"], 100);
  EXPECT_EQ(body["threats_detected"], 0);
  EXPECT_EQ(body["metadata"]["last_scan"], nullptr);
}

// The key in memory wins even while the store holds another one; the store is asked only when
// memory has none. A key found nowhere does not stop the request, which then carries an empty one.
TEST_F(MspProtocol, TheKeyIsTheStatesThenTheCredentialStoresThenEmpty) {
  store_->put_raw(kKeyTarget, "stored-key");
  struct Case {
    std::string state_key;
    bool credential;
    std::string sent;
  };
  // The case without a credential comes last, because the store keeps failing once it has been
  // told to.
  const std::vector<Case> cases{
      {"state-key", true, "state-key"}, {"", true, "stored-key"}, {"", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    if (!c.credential) store_->fail_with(platform::credential_not_found());
    configure_state(server_.url(), c.state_key);
    ASSERT_TRUE(management::send_msp_heartbeat());
    EXPECT_EQ(heartbeat_body()["api_key"], c.sent);
    ASSERT_TRUE(management::report_msp_events({{"t", "low", "s", "d", kNoon, nullptr}}));
    EXPECT_EQ(Json::parse(server_.requests_to(kEvents).back().body)["api_key"], c.sent);
  }
}

TEST_F(MspProtocol, AnAcceptedReplyIsStoredAndItsCommandsHandledInOrder) {
  // The 120 milliseconds make the local time differ from the server's, so the stored
  // last_heartbeat shows which of the two was used: the local one.
  ScopedFake<FixedClock> clock(kNoon + 120ms);
  configure_state(server_.url());
  // The reply has its fields out of order, one unknown field and success false, and is accepted
  // all the same. 14:00:00.5+02:00 comes back as 12:00:00.500Z.
  server_.on(kHeartbeat,
             {200, R"({"commands":[{"command_type":"update_config","payload":null},)"
                   R"({"command_type":"bogus\n[forged] line","payload":{"a":1}},)"
                   R"({"command_type":"start_scan","payload":{"scan_type":"full"}},)"
                   R"({"command_type":"collect_logs","payload":[]}],)"
                   R"("server_time":"2026-03-01T14:00:00.5+02:00","success":false,"extra":1})"});
  const Json answer = success("send_heartbeat_now");
  EXPECT_EQ(answer.dump(),
            R"({"success":false,"server_time":"2026-03-01T12:00:00.500Z","commands":[)"
            R"({"command_type":"update_config","payload":null},)"
            R"({"command_type":"bogus\n[forged] line","payload":{"a":1}},)"
            R"({"command_type":"start_scan","payload":{"scan_type":"full"}},)"
            R"({"command_type":"collect_logs","payload":[]}]})");
  EXPECT_EQ(setting("last_heartbeat"), "2026-03-01T12:00:00.120+00:00");
  // The command type is escaped where it is printed, so a line break in it cannot start a forged
  // line, while the JSON answer above keeps it as sent. start_scan writes nothing to the output.
  EXPECT_EQ(lines_.out(), (std::vector<std::string>{"MSP requested config update",
                                                    "Unknown MSP command: bogus\\x0a[forged] line",
                                                    "MSP requested log collection"}));
}

// The fraction takes the shortest of three, six or nine digits that loses nothing, and is left out
// when zero: 1 microsecond becomes .000001. The setting ends in +00:00, unlike the times in
// replies and events, which end in Z.
TEST_F(MspProtocol, ARepliedTimeIsStoredInTheOffsetFormWithItsFraction) {
  configure_state(server_.url());
  const std::pair<std::chrono::nanoseconds, std::string> cases[] = {
      {0ns, "2026-03-01T12:00:00+00:00"},
      {250ms, "2026-03-01T12:00:00.250+00:00"},
      {1us, "2026-03-01T12:00:00.000001+00:00"},
      {7ns, "2026-03-01T12:00:00.000000007+00:00"},
  };
  ScopedFake<FixedClock> clock(kNoon);
  for (const auto& [fraction, stored] : cases) {
    clock->set(kNoon + fraction);
    ASSERT_TRUE(management::send_msp_heartbeat());
    EXPECT_EQ(setting("last_heartbeat"), stored);
  }
}

// Every fault makes the whole reply unusable. The bodies with a readable command would print a
// line if commands were handled before the rest had been checked, so the empty output at the end
// proves the order.
TEST_F(MspProtocol, AReplyThatDoesNotReadChangesNothing) {
  configure_state(server_.url());
  set_setting("last_heartbeat", "2026-01-01T00:00:00+00:00");
  // A valid command shared by most cases, placed after the fault in some and before it in others.
  const std::string commands = R"("commands":[{"command_type":"update_config","payload":1}])";
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"success":true,)" + commands + "}", "missing field `server_time`"},
      {R"({"success":true,"server_time":"yesterday",)" + commands + "}",
       "input contains invalid characters"},
      {R"({"success":true,"server_time":"2026-03-01T12:00:00",)" + commands + "}",
       "premature end of input"},
      {R"({"success":true,"server_time":"2026-03-01T12:00:00Z",)"
       R"("commands":[{"command_type":"update_config"}]})",
       "missing field `payload`"},
      {R"({"success":true,"server_time":"2026-03-01T12:00:00Z",)" + commands + "," + commands + "}",
       "duplicate field `commands`"},
      {R"({"success":true,"server_time":"2026-03-01T12:00:00Z",)"
       R"("commands":[{"command_type":"collect_logs","payload":{"a":1,"a":2}}]})",
       "duplicate field `a`"},
      {R"({"server_time":"2026-03-01T12:00:00Z",)" + commands + "}", "missing field `success`"},
      {R"({"success":"yes","server_time":"2026-03-01T12:00:00Z",)" + commands + "}",
       "invalid type"},
      {R"({"success":true,"server_time":"2026-03-01T12:00:00Z",)" + commands + "} x",
       "error decoding response body"},
      {"", "error decoding response body"},
  };
  for (const auto& [body, reason] : cases) {
    SCOPED_TRACE(body);
    server_.on(kHeartbeat, {200, body});
    const std::string text = heartbeat_failure();
    EXPECT_TRUE(text.starts_with("Invalid response: error decoding response body: ")) << text;
    EXPECT_NE(text.find(reason), std::string::npos) << text;
  }
  EXPECT_EQ(setting("last_heartbeat"), "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(lines_.out(), std::vector<std::string>{});
}

// The body is quoted without escaping, so the line break stays in the text; making it fit for one
// line is left to whoever prints it. A byte that is not UTF-8 becomes the replacement character,
// whose encoding is ef bf bd.
TEST_F(MspProtocol, AStatusOutsideTwoHundredsIsAServerErrorWithTheBody) {
  configure_state(server_.url());
  // The two-byte character occupies bytes 4096 and 4097, so a cut at 4096 would split it. The cut
  // moves back to 4095 and drops the character whole.
  const std::string long_body = std::string(4095, 'x') + "\xc3\xa9" + "tail";
  struct Case {
    ManagementReply reply;
    std::string text;
  };
  const std::vector<Case> cases{
      {{401, "bad key"}, "Server error (401 Unauthorized): bad key"},
      {{599, "odd"}, "Server error (599 <unknown status code>): odd"},
      {{500, ""}, "Server error (500 Internal Server Error): "},
      {{500, "line\r\nforged"}, "Server error (500 Internal Server Error): line\r\nforged"},
      {{500, "bad \xff byte"}, "Server error (500 Internal Server Error): bad \xef\xbf\xbd byte"},
      // Cut to 4 KiB, never inside a character.
      {{502, long_body}, "Server error (502 Bad Gateway): " + std::string(4095, 'x')},
      // A redirect is not followed.
      {{302, "moved", 0ms, "/elsewhere"}, "Server error (302 Found): moved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    server_.on(kHeartbeat, c.reply);
    server_.on(kEvents, c.reply);
    EXPECT_EQ(heartbeat_failure(), c.text);
    auto reported = management::report_msp_events({{"t", "low", "s", "d", kNoon, nullptr}});
    EXPECT_EQ(error_text(reported, "<accepted>"), c.text);
  }
  // Following a redirect would take the key to an address nobody had checked.
  EXPECT_EQ(server_.count("/elsewhere"), 0u);
  EXPECT_EQ(setting("last_heartbeat"), std::nullopt);
}

// The status alone decides, so a body that is not JSON passes. 301 counts as a failure because the
// new location is not visited.
TEST_F(MspProtocol, TheHealthCheckAcceptsAnyTwoHundredAndNamesOtherStatuses) {
  configure_state(server_.url());
  const std::vector<std::pair<ManagementReply, std::string>> cases{
      {{200, "not even json"}, ""},
      {{204, ""}, ""},
      {{299, ""}, ""},
      {{301, "", 0ms, "/health2"}, "Server returned status: 301 Moved Permanently"},
      {{404, ""}, "Server returned status: 404 Not Found"},
      {{503, "busy"}, "Server returned status: 503 Service Unavailable"},
  };
  for (const auto& [reply, text] : cases) {
    SCOPED_TRACE(reply.status);
    server_.on("/health", reply);
    auto checked = management::check_msp_health();
    EXPECT_EQ(error_text(checked), text);
  }
  EXPECT_EQ(server_.count("/health2"), 0u);
}

// The padding alone is as long as the limit, so the JSON around it takes the reply over. The
// document is otherwise valid, which leaves its size as the only ground for refusal.
TEST_F(MspProtocol, AReplyLargerThanOneMebibyteIsNotRead) {
  configure_state(server_.url());
  server_.on(kHeartbeat, {200, R"({"success":true,"server_time":"2026-03-01T12:00:00Z",)"
                               R"("commands":[],"pad":")" +
                                   std::string(management::kMaxReplyBytes, 'x') + "\"}"});
  EXPECT_EQ(heartbeat_failure(),
            "Invalid response: error reading response body: the reply is larger than 1048576 "
            "bytes");
  EXPECT_EQ(setting("last_heartbeat"), std::nullopt);
}

// Both ways of getting no answer, silence and a closed port, end in the same prefix for a request,
// so callers need not tell them apart.
TEST_F(MspProtocol, NoReplyInTimeAndNoListenerAreTheirPrefixesFailures) {
  configure_state(server_.url());
  // The replies are held back for ten seconds against limits of 300 milliseconds, so each request
  // gives up long before its answer.
  use_timeouts(300ms, 300ms);
  for (const char* path : {"/health", kHeartbeat, kEvents})
    server_.on(path, {200, accepted_heartbeat_reply(), 10s});
  EXPECT_TRUE(heartbeat_failure().starts_with("Heartbeat failed: "));
  EXPECT_TRUE(error_text(management::check_msp_health()).starts_with("Connection failed: "));
  EXPECT_TRUE(error_text(management::report_msp_events({{"t", "low", "s", "d", kNoon, nullptr}}))
                  .starts_with("Failed to report events: "));

  std::string closed_url;
  {
    FakeManagementServer gone;
    closed_url = gone.url();
  }
  configure_state(closed_url);
  EXPECT_TRUE(heartbeat_failure().starts_with("Heartbeat failed: "));
  EXPECT_TRUE(error_text(management::check_msp_health()).starts_with("Connection failed: "));
  EXPECT_EQ(setting("last_heartbeat"), std::nullopt);
}

// A configuration counts only when it is enabled and has a URL; each of the three lacks one or
// both. Events are dropped with success, whereas a heartbeat and a health check report the missing
// configuration.
TEST_F(MspProtocol, NothingIsSentWhileNothingIsConfigured) {
  const std::vector<management::MspConfig> unconfigured{
      {}, {server_.url(), "k", 60, false}, {"", "k", 60, true}};
  for (const auto& config : unconfigured) {
    management::msp_state().reset(config);
    EXPECT_EQ(heartbeat_failure(), "MSP not configured");
    EXPECT_EQ(error_text(management::check_msp_health()), "MSP not configured");
    EXPECT_TRUE(management::report_msp_events({{"t", "low", "s", "d", kNoon, nullptr}}));
  }
  configure_state(server_.url());
  // An empty list sends nothing even with a working configuration.
  EXPECT_TRUE(management::report_msp_events({}));
  EXPECT_EQ(server_.requests().size(), 0u);
}

// Counts what reaches the client.
class CountingClient : public management::MspHttpClient {
 public:
  // Answers as an accepting server would, so a request that slipped through would look like a
  // success to its caller and show in the count as well.
  std::expected<management::HttpReply, management::HttpFailure> send(
      const management::HttpRequest&) override {
    ++sent;
    return management::HttpReply{200, accepted_heartbeat_reply(), std::nullopt};
  }
  // Atomic, so that the count stays exact even if a request is sent from another thread.
  std::atomic<int> sent{0};
};

// The configure command refuses such URLs, but a stored one does not pass through it again, so
// each request has to check before it calls the client. The reasons are the same texts, behind the
// prefix of the request.
TEST_F(MspProtocol, AStoredUrlTheKeyMayNotTravelToSendsNothing) {
  auto client = std::make_shared<CountingClient>();
  management::set_msp_http_client(client);
  const std::string off_machine(management::kPlainHttpOffMachine);
  const std::string bad_scheme(management::kBadScheme);
  const std::vector<std::pair<std::string, std::string>> cases{
      {"http://msp.example.com", off_machine},
      {"file:///etc/passwd", bad_scheme},
      {"HTTP://127.0.0.1", bad_scheme},
  };
  for (const auto& [url, reason] : cases) {
    SCOPED_TRACE(url);
    configure_state(url);
    EXPECT_EQ(heartbeat_failure(), "Heartbeat failed: " + reason);
    EXPECT_EQ(error_text(management::check_msp_health()), "Connection failed: " + reason);
    EXPECT_EQ(error_text(management::report_msp_events({{"t", "low", "s", "d", kNoon, nullptr}})),
              "Failed to report events: " + reason);
  }
  EXPECT_EQ(client->sent, 0);
}

// The path is appended to the URL exactly as configured. A base ending in a slash gives
// "//health", so the server sees what was entered and not a tidied form.
TEST_F(MspProtocol, ATrailingSlashDoublesTheSlashOfThePath) {
  configure_state(server_.url() + "/");
  (void)management::check_msp_health();
  (void)management::send_msp_heartbeat();
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "//health");
  EXPECT_EQ(requests[1].path, "//api/endpoints/heartbeat");
}

// The time of an event comes from the clock when it is reported. Severity is passed on without a
// check against known levels, and absent metadata is sent as null.
TEST_F(MspProtocol, EventTimestampsEndInZWithThreeSixOrNineDigits) {
  configure_state(server_.url(), "k");
  ScopedFake<FixedClock> clock(kNoon);
  const std::pair<std::chrono::nanoseconds, std::string> cases[] = {
      {0ns, "2026-03-01T12:00:00Z"},
      {5ms, "2026-03-01T12:00:00.005Z"},
      {123456us, "2026-03-01T12:00:00.123456Z"},
      {123456789ns, "2026-03-01T12:00:00.123456789Z"},
  };
  for (const auto& [fraction, stamp] : cases) {
    clock->set(kNoon + fraction);
    EXPECT_EQ(success("report_security_event", {{"eventType", "malware"},
                                                {"severity", "Whatever"},
                                                {"source", "scanner"},
                                                {"description", "found\none"}}),
              nullptr);
    EXPECT_EQ(
        server_.requests_to(kEvents).back().body,
        R"({"endpoint_id":"4b87aabe698f7dc7","api_key":"k","events":[{"event_type":"malware",)"
        R"("severity":"Whatever","source":"scanner","description":"found\none","timestamp":")" +
            stamp + R"(","metadata":null}]})");
  }
  // Nested metadata reaches the server with its structure kept, as JSON and not as text.
  success("report_security_event", {{"eventType", "e"},
                                    {"severity", "low"},
                                    {"source", "s"},
                                    {"description", "d"},
                                    {"metadata", {{"pid", 4}, {"list", {1, 2}}}}});
  EXPECT_EQ(Json::parse(server_.requests_to(kEvents).back().body)["events"][0]["metadata"],
            Json({{"pid", 4}, {"list", {1, 2}}}));
  const auto sent = server_.requests_to(kEvents).back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(own_headers(sent), std::vector<std::string>{"content-type: application/json"});
}

// Adds a second server that speaks TLS beside the plain one, with a certificate for the loopback
// names.
class MspOverHttps : public MspProtocol {
 protected:
  // Declared before the server, which is built from it: members are constructed in the order of
  // their declaration.
  TestCertificate certificate_{{"DNS:localhost", "IP:127.0.0.1"}};
  FakeManagementServer https_{certificate_};
};

// The default client does not know this certificate's issuer. The connection ends in the
// handshake, before a request is written, so the key does not leave the machine.
TEST_F(MspOverHttps, AServerWithACertificateNobodyTrustsIsRefused) {
  configure_state(https_.url(), "k");
  const std::string failure = error_text(management::check_msp_health());
  EXPECT_TRUE(failure.starts_with("Connection failed: ")) << failure;
  EXPECT_NE(failure.find("certificate"), std::string::npos) << failure;
  EXPECT_TRUE(heartbeat_failure().starts_with("Heartbeat failed: "));
  EXPECT_EQ(https_.requests().size(), 0u);
}

// The same certificate becomes acceptable once its PEM file is given to the client as trusted,
// which shows that the refusal above rested on trust alone.
TEST_F(MspOverHttps, ATrustedCertificateForTheHostIsAccepted) {
  management::set_msp_http_client(
      management::make_http_client({kTimeout, kTimeout, certificate_.pem_file()}));
  configure_state(https_.url(), "k");
  ASSERT_TRUE(management::check_msp_health());
  ASSERT_TRUE(management::send_msp_heartbeat());
  EXPECT_EQ(https_.count(kHeartbeat), 1u);
}

// Trust and host name are separate checks: this client trusts the certificate, but it was issued
// for other.example and not for the host in the server's URL.
TEST_F(MspOverHttps, ATrustedCertificateForAnotherHostIsRefused) {
  TestCertificate other({"DNS:other.example"});
  FakeManagementServer server(other);
  management::set_msp_http_client(
      management::make_http_client({kTimeout, kTimeout, other.pem_file()}));
  configure_state(server.url(), "k");
  const std::string failure = error_text(management::check_msp_health());
  EXPECT_TRUE(failure.starts_with("Connection failed: ")) << failure;
  EXPECT_EQ(server.requests().size(), 0u);
}

}  // namespace
}  // namespace hx::test
