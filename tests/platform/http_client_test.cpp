// The HTTP client against loopback servers of the tests' own: what it sends, how it tells the
// failures apart, and what it refuses to do.

#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_management_server.h"
#include "fakes/scripted_http_server.h"
#include "fakes/test_certificate.h"
#include "support/test_sockets.h"

namespace hx::test {
namespace {

using namespace std::chrono_literals;
using platform::HttpClient;
using platform::HttpFailure;
using platform::HttpRequest;

constexpr auto kLimit = 10s;

HttpRequest get(const std::string& url) {
  return HttpRequest{"GET", url, {}, {}};
}

TEST(HttpClient, SendsMethodPathHeadersAndRawBodyAndReadsTheAnswer) {
  ScriptedHttpServer server;
  ASSERT_TRUE(server.listening());
  server.script("POST", "/v1/chat", {ScriptedReply::whole(200, R"({"ok":true})")});
  const std::string body = "{\"a\":\"\xC3\xA9\"}\n";
  auto response = HttpClient(30s).send(
      {"POST", server.base_url() + "/v1/chat", {{"Content-Type", "application/json"}}, body});
  ASSERT_TRUE(response) << response.error().description;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, R"({"ok":true})");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v1/chat");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_EQ(requests[0].header("Expect"), std::nullopt);
}

// Percent-encoded bytes travel as written; only plain "." and ".." segments are folded.
TEST(HttpClient, SendsThePathAsWrittenFoldingOnlyPlainDotSegments) {
  ScriptedHttpServer server;
  const std::pair<std::string, std::string> cases[] = {
      {"/v1/a%2Fb", "/v1/a%2Fb"}, {"/v1/%2E%2E", "/v1/%2E%2E"}, {"/v1/x%3Fy%23z", "/v1/x%3Fy%23z"},
      {"/v1/x/../y", "/v1/y"},    {"/v1/./y", "/v1/y"},
  };
  for (const auto& [sent, target] : cases) {
    server.clear();
    ASSERT_TRUE(HttpClient(30s).send(get(server.base_url() + sent))) << sent;
    ASSERT_EQ(server.requests().size(), 1u) << sent;
    EXPECT_EQ(server.requests()[0].target, target) << sent;
  }
}

TEST(HttpClient, AnswersAStatusOutsideTheSuccessRangeWithItsBody) {
  ScriptedHttpServer server;
  server.script("GET", "/missing", {ScriptedReply::whole(404, "model not found", "text/plain")});
  auto exchange = HttpClient(30s).open(get(server.base_url() + "/missing"));
  ASSERT_TRUE(exchange) << exchange.error().description;
  EXPECT_EQ(exchange->status(), 404);
  EXPECT_EQ(exchange->read_body(), "model not found");
}

TEST(HttpClient, FollowsNoRedirect) {
  ScriptedHttpServer server;
  auto moved = ScriptedReply::whole(302, "");
  moved.headers = {{"Location", server.base_url() + "/elsewhere"}};
  server.script("GET", "/api/tags", {moved});
  server.script("GET", "/elsewhere", {ScriptedReply::whole(200, "{}")});
  auto response = HttpClient(30s).send(get(server.base_url() + "/api/tags"));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 302);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, HandsOverEachPieceWhileTheServerHoldsTheRest) {
  ScriptedHttpServer server;
  server.script("GET", "/stream",
                {ScriptedReply::pieces(
                    {BodyStep::send("first\n"), BodyStep::hold(), BodyStep::send("second\n")},
                    "application/x-ndjson")});
  auto exchange = HttpClient(30s).open(get(server.base_url() + "/stream"));
  ASSERT_TRUE(exchange) << exchange.error().description;
  EXPECT_EQ(exchange->status(), 200);
  auto first = exchange->next_chunk();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, "first\n");
  ASSERT_TRUE(server.wait_for_holds(1, kLimit));
  server.release();
  EXPECT_EQ(exchange->read_body(), "second\n");
  auto end = exchange->next_chunk();
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

TEST(HttpClient, TellsTheFailuresApart) {
  ScriptedHttpServer server;
  server.script("GET", "/cut",
                {ScriptedReply::pieces({BodyStep::send("part"), BodyStep::close()}, "text/plain")});
  server.script("GET", "/stall",
                {ScriptedReply::pieces({BodyStep::send("part"), BodyStep::hold()}, "text/plain")});

  auto refused =
      HttpClient(30s).open(get("http://127.0.0.1:" + std::to_string(refused_port()) + "/"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().failure, HttpFailure::Connect);
  EXPECT_FALSE(refused.error().description.empty());

  for (const char* path : {"/cut", "/stall"}) {
    auto exchange = HttpClient(1s).open(get(server.base_url() + path));
    ASSERT_TRUE(exchange) << path << ": " << exchange.error().description;
    auto first = exchange->next_chunk();
    ASSERT_TRUE(first && *first) << path;
    EXPECT_EQ(**first, "part");
    auto broken = exchange->next_chunk();
    ASSERT_FALSE(broken) << path;
    EXPECT_EQ(broken.error().failure,
              std::string(path) == "/cut" ? HttpFailure::Transfer : HttpFailure::Timeout)
        << broken.error().description;
  }
}

TEST(HttpClient, AZeroTimeOutRunsOutBeforeAnythingIsSent) {
  ScriptedHttpServer server;
  server.script("GET", "/", {ScriptedReply::whole(200, "{}")});
  auto response = HttpClient(0s).send(get(server.base_url() + "/"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().failure, HttpFailure::Timeout);
  EXPECT_FALSE(server.wait_for_requests(1, 200ms));
}

platform::HttpClientOptions limits(std::optional<std::chrono::milliseconds> total,
                                   std::optional<std::chrono::milliseconds> connect,
                                   std::optional<std::chrono::seconds> idle) {
  platform::HttpClientOptions options;
  options.timeout = total;
  options.connect_timeout = connect;
  options.idle_timeout = idle;
  return options;
}

TEST(HttpClient, TheConnectAndIdleLimitsEndAStalledExchange) {
  ScriptedHttpServer server;
  server.script("GET", "/stall",
                {ScriptedReply::pieces({BodyStep::send("part"), BodyStep::hold()}, "text/plain")});
  auto silent = ScriptedReply::whole(200, "never");
  silent.hold_before_status = true;
  server.script("GET", "/silent", {silent});
  auto unanswered =
      HttpClient(limits(std::nullopt, 30s, 1s)).open(get(server.base_url() + "/silent"));
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(unanswered.error().failure, HttpFailure::Timeout) << unanswered.error().description;

  auto stalled = HttpClient(limits(std::nullopt, 30s, 1s)).open(get(server.base_url() + "/stall"));
  ASSERT_TRUE(stalled) << stalled.error().description;
  auto read = stalled->read_up_to(1024);
  EXPECT_EQ(read.bytes, "part");
  ASSERT_TRUE(read.failure);
  EXPECT_EQ(read.failure->failure, HttpFailure::Timeout) << read.failure->description;

  const TestSocket full = listen_tcp("127.0.0.1", 0);
  ASSERT_TRUE(full.open());
  const auto queued = fill_queue(full);
  auto unconnected = HttpClient(limits(std::nullopt, 500ms, 300s))
                         .open(get("http://127.0.0.1:" + std::to_string(full.local_port()) + "/"));
  ASSERT_FALSE(unconnected);
  EXPECT_EQ(unconnected.error().failure, HttpFailure::Timeout) << unconnected.error().description;
}

TEST(HttpClient, WithoutATotalTimeOutABodyThatKeepsComingOutlastsTheIdleLimit) {
  ScriptedHttpServer server;
  std::vector<BodyStep> steps;
  for (int i = 0; i < 6; ++i) {
    steps.push_back(BodyStep::send(std::to_string(i)));
    steps.push_back(BodyStep::hold());
  }
  server.script("GET", "/slow", {ScriptedReply::pieces(steps, "text/plain")});
  std::jthread releaser([&] {
    for (int i = 0; i < 6; ++i) {
      if (!server.wait_for_holds(1, kLimit)) return;
      std::this_thread::sleep_for(500ms);
      server.release();
    }
  });
  // Three seconds on the whole, each pause well inside the idle limit.
  auto response = HttpClient(limits(std::nullopt, 30s, 2s)).send(get(server.base_url() + "/slow"));
  ASSERT_TRUE(response) << response.error().description;
  EXPECT_EQ(response->body, "012345");
}

TEST(HttpClient, AClientWithNoTimeLimitSendsNothing) {
  ScriptedHttpServer server;
  server.script("GET", "/", {ScriptedReply::whole(200, "{}")});
  auto response = HttpClient(limits(std::nullopt, 30s, std::nullopt)).send(get(server.base_url()));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().failure, HttpFailure::Setup);
  EXPECT_FALSE(server.wait_for_requests(1, 200ms));
}

TEST(HttpClient, RefusesWhatItMustNotSendAndSendsNothing) {
  ScriptedHttpServer server;
  server.script("GET", "/", {ScriptedReply::whole(200, "{}")});
  const std::string base = server.base_url();
  const std::vector<HttpRequest> refused = {
      get("ftp://127.0.0.1/"),
      get("file:///etc/passwd"),
      get("not a url"),
      get("http://"),
      get(base + std::string("/\0x", 3)),
      {"GET", base + "/", {{"Authorization", "Bearer a\r\nX-Injected: 1"}}, {}},
      {"GET", base + "/", {{"Authorization", "Bearer a\nb"}}, {}},
      {"GET", base + "/", {{"Bad Name", "x"}}, {}},
      {"GE T", base + "/", {}, {}},
  };
  for (const auto& request : refused) {
    auto response = HttpClient(5s).send(request);
    ASSERT_FALSE(response) << request.url;
    EXPECT_EQ(response.error().failure, HttpFailure::Refused) << request.url;
  }
  EXPECT_FALSE(server.wait_for_requests(1, 200ms));
}

TEST(HttpClient, VerifiesCertificatesAlways) {
  ScriptedHttpServer server({"127.0.0.1", true});
  ASSERT_TRUE(server.listening());
  server.script("GET", "/", {ScriptedReply::whole(200, "{}")});
  auto response = HttpClient(10s).send(get(server.base_url() + "/"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().failure, HttpFailure::Tls) << response.error().description;
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, TakesAWholeBodyOnlyUpToItsLimit) {
  ScriptedHttpServer server;
  server.script("GET", "/big", {ScriptedReply::whole(200, std::string(4096, 'x'))});
  auto exchange = HttpClient(30s).open(get(server.base_url() + "/big"));
  ASSERT_TRUE(exchange);
  auto body = exchange->read_body(1000);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().failure, HttpFailure::Transfer);
}

TEST(HttpClient, ReadsABodyUpToALimitKeepingWhatArrived) {
  ScriptedHttpServer server;
  server.script("GET", "/big", {ScriptedReply::whole(200, std::string(4096, 'x'))});
  server.script("GET", "/cut",
                {ScriptedReply::pieces({BodyStep::send("part"), BodyStep::close()}, "text/plain")});
  auto read = [&](const std::string& path, std::size_t limit) {
    auto exchange = HttpClient(30s).open(get(server.base_url() + path));
    EXPECT_TRUE(exchange) << path;
    return exchange ? exchange->read_up_to(limit) : platform::HttpExchange::BodyPrefix{};
  };
  auto whole = read("/big", 4096);
  EXPECT_EQ(whole.bytes, std::string(4096, 'x'));
  EXPECT_FALSE(whole.over_limit);
  EXPECT_FALSE(whole.failure);
  auto over = read("/big", 4095);
  EXPECT_TRUE(over.over_limit);
  EXPECT_LE(over.bytes.size(), 4095u);
  EXPECT_FALSE(over.failure);
  auto cut = read("/cut", 4096);
  EXPECT_EQ(cut.bytes, "part");
  ASSERT_TRUE(cut.failure);
  EXPECT_EQ(cut.failure->failure, HttpFailure::Transfer);
}

// The pieces reach the caller as they come, and the body's failures are read_body's.
TEST(HttpClient, HandsEachPieceOverAsItArrives) {
  ScriptedHttpServer server;
  server.script(
      "GET", "/stream",
      {ScriptedReply::pieces({BodyStep::send("first "), BodyStep::hold(), BodyStep::send("second")},
                             "audio/mpeg")});
  server.script("GET", "/big", {ScriptedReply::whole(200, std::string(4096, 'x'))});
  server.script("GET", "/cut",
                {ScriptedReply::pieces({BodyStep::send("part"), BodyStep::close()}, "text/plain")});
  auto read = [&](const std::string& path, std::size_t limit, std::string& taken) {
    auto exchange = HttpClient(30s).open(get(server.base_url() + path));
    EXPECT_TRUE(exchange) << path;
    if (exchange && path == "/big") {
      EXPECT_EQ(exchange->announced_length(), 4096u);
    }
    return exchange->read_each(
        [&](std::string_view piece) {
          taken += piece;
          if (taken == "first ") server.release();
        },
        limit);
  };
  std::string streamed;
  EXPECT_TRUE(read("/stream", 1024, streamed));
  EXPECT_EQ(streamed, "first second");
  std::string whole;
  EXPECT_TRUE(read("/big", 4096, whole));
  EXPECT_EQ(whole, std::string(4096, 'x'));
  std::string over;
  auto refused = read("/big", 4095, over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().description, "The response body is larger than 4095 bytes");
  EXPECT_LE(over.size(), 4095u);
  std::string cut;
  auto broken = read("/cut", 1024, cut);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().failure, HttpFailure::Transfer);
  EXPECT_EQ(cut, "part");
}

TEST(HttpClient, NamesItselfUnlessToldNotTo) {
  ScriptedHttpServer server;
  server.script("GET", "/", {ScriptedReply::whole(200, "{}")});
  ASSERT_TRUE(HttpClient(30s).send(get(server.base_url() + "/")));
  ASSERT_TRUE(HttpClient(platform::HttpClientOptions{30s, std::nullopt, false})
                  .send(get(server.base_url() + "/")));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("User-Agent"), "Halvorix Suite");
  EXPECT_EQ(requests[1].header("User-Agent"), std::nullopt);
}

TEST(HttpClient, TrustsTheCertificatesItIsGivenInPlaceOfTheSystems) {
  TestCertificate certificate({"IP:127.0.0.1"});
  TestCertificate other({"IP:127.0.0.1"});
  FakeManagementServer server(certificate);
  const struct {
    std::optional<std::string> trusted;
    bool answers;
  } cases[] = {
      {certificate.pem_file().string(), true},
      {other.pem_file().string(), false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trusted.value_or("the system's"));
    auto response =
        HttpClient(platform::HttpClientOptions{10s, c.trusted}).send(get(server.url() + "/health"));
    if (c.answers) {
      ASSERT_TRUE(response) << response.error().description;
      EXPECT_EQ(response->status, 200);
    } else {
      ASSERT_FALSE(response);
      EXPECT_EQ(response.error().failure, HttpFailure::Tls) << response.error().description;
    }
  }
  EXPECT_EQ(server.count("/health"), 1u);
}

TEST(HttpStatus, CodesWithTheirReasonPhrases) {
  const std::vector<std::pair<int, std::string>> cases = {
      {200, "200 OK"},
      {302, "302 Found"},
      {401, "401 Unauthorized"},
      {404, "404 Not Found"},
      {500, "500 Internal Server Error"},
      {418, "418 I'm a teapot"},
      {299, "299 <unknown status code>"},
      {599, "599 <unknown status code>"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(platform::status_text(status), text);
  EXPECT_TRUE(platform::is_success_status(200));
  EXPECT_TRUE(platform::is_success_status(299));
  EXPECT_FALSE(platform::is_success_status(199));
  EXPECT_FALSE(platform::is_success_status(300));
}

// The management client's texts use RFC 9110's names, where 418 has none.
TEST(HttpStatus, Rfc9110PhrasesAndTheUnknownOnes) {
  const std::pair<int, const char*> cases[] = {
      {200, "200 OK"},
      {302, "302 Found"},
      {401, "401 Unauthorized"},
      {404, "404 Not Found"},
      {418, "418 <unknown status code>"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {599, "599 <unknown status code>"},
      {999, "999 <unknown status code>"},
  };
  for (const auto& [status, text] : cases)
    EXPECT_EQ(platform::status_text(status, platform::ReasonPhrases::Rfc9110), text);
}

TEST(HttpUrlRules, AKeyTravelsOnlyOverHttpsOrToThisMachine) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://api.mistral.ai/v1", true},
      {"HTTPS://ollama.com/api", true},
      {"http://127.0.0.1:11434", true},
      {"http://127.9.8.7/api", true},
      {"http://127.1:8080/", true},
      {"http://localhost:11434", true},
      {"http://LocalHost/api", true},
      {"http://[::1]:11434/api", true},
      {"http://[0:0:0:0:0:0:0:1]/", true},
      {"http://user:secret@127.0.0.1/", true},
      {"http://192.0.2.2:11434", false},
      {"http://ollama.com/api", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://127.0.0.1@example.com/", false},
      {"http://localhost.example.com/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///tmp/x", false},
      {"127.0.0.1:11434", false},
      {"", false},
  };
  for (const auto& [url, travels] : cases)
    EXPECT_EQ(platform::secret_may_travel_to(url), travels) << url;
}

TEST(HttpUrlRules, HeaderValuesWithControlCharactersAreUnfit) {
  EXPECT_TRUE(platform::is_header_value_safe("Bearer sk-abc 123\tx"));
  EXPECT_TRUE(platform::is_header_value_safe("Bearer \xC3\xA9"));
  for (const char* bad : {"a\rb", "a\nb", "a\x01", "a\x7f", "\x1b[0m"})
    EXPECT_FALSE(platform::is_header_value_safe(bad)) << bad;
  EXPECT_FALSE(platform::is_header_value_safe(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace hx::test
