/*
 * Scripts answers for tool calls and checks that the fake gives them back by exact program and
 * argument list, first on a runner of the test's own and at the end through the process-wide one.
 * A call first enters the record of requests and is then matched with its script, where several
 * answers to one command form a queue. A call without a script is an error and, unless the test
 * allows it, also a test failure.
 */
#include "fakes/fake_tool_runner.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "fakes/scoped_fake.h"

namespace hx::test {
namespace {

using namespace std::chrono_literals;
using platform::ToolFailure;
using platform::ToolRequest;

TEST(FakeToolRunner, AnswersFromTheScriptByExactCommand) {
  FakeToolRunner runner;
  // `on` and `fail` return the runner, so scripts can be chained. A tool that ran and reported an
  // error, such as exit code 1060, is still a value; `fail` is for a tool that gave no result at
  // all.
  runner.on("netsh", {"advfirewall", "show", "allprofiles"}, "State ON\r\n")
      .on("sc", {"query", "Dnscache"}, "", 1060, "not installed")
      .fail("manage-bde", {"-status"}, ToolFailure::CannotStart, "not found")
      .fail("ping", {"-n", "1", "10.0.0.1"}, ToolFailure::TimedOut);

  auto firewall = runner.run({"netsh", {"advfirewall", "show", "allprofiles"}});
  ASSERT_TRUE(firewall.has_value());
  EXPECT_EQ(firewall->stdout_text, "State ON\r\n");
  EXPECT_EQ(firewall->exit_code, 0);

  auto service = runner.run({"sc", {"query", "Dnscache"}});
  ASSERT_TRUE(service.has_value());
  EXPECT_EQ(service->exit_code, 1060);
  EXPECT_EQ(service->stderr_text, "not installed");

  auto bitlocker = runner.run({"manage-bde", {"-status"}});
  ASSERT_FALSE(bitlocker.has_value());
  EXPECT_EQ(bitlocker.error().kind, ToolFailure::CannotStart);
  EXPECT_EQ(bitlocker.error().message, "not found");

  auto ping = runner.run({"ping", {"-n", "1", "10.0.0.1"}});
  ASSERT_FALSE(ping.has_value());
  EXPECT_EQ(ping.error().kind, ToolFailure::TimedOut);
}

TEST(FakeToolRunner, QueuedAnswersComeInOrderAndTheLastRepeats) {
  FakeToolRunner runner;
  runner.on("tasklist", {}, "first").on("tasklist", {}, "second");
  EXPECT_EQ(runner.run({"tasklist", {}})->stdout_text, "first");
  EXPECT_EQ(runner.run({"tasklist", {}})->stdout_text, "second");
  // With two answers queued, the third call gets the second answer again, so code that polls a
  // tool needs no script for each call.
  EXPECT_EQ(runner.run({"tasklist", {}})->stdout_text, "second");
  EXPECT_EQ(runner.count("tasklist", {}), 3u);
}

TEST(FakeToolRunner, RecordsEveryRequestWithItsInputAndTimeOut) {
  FakeToolRunner runner;
  // The powershell call has no script and would otherwise fail the test. It must still appear
  // among the requests, with its input and time-out.
  runner.allow_unscripted();
  runner.on("wevtutil", {"qe", "Security"}, "<Events/>");
  runner.run({"wevtutil", {"qe", "Security"}, std::nullopt, 5s});
  runner.run({"powershell", {"-Command", "-"}, "Get-Item x", 2s});

  const std::vector<ToolRequest> requests = runner.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].program, "wevtutil");
  EXPECT_EQ(requests[0].args, (std::vector<std::string>{"qe", "Security"}));
  EXPECT_EQ(requests[0].timeout, 5s);
  EXPECT_EQ(requests[1].program, "powershell");
  EXPECT_EQ(requests[1].stdin_text, "Get-Item x");
  EXPECT_EQ(requests[1].timeout, 2s);
}

TEST(FakeToolRunner, UnscriptedCallIsCannotStartNamingTheCommand) {
  FakeToolRunner runner;
  runner.allow_unscripted();
  runner.on("reg", {"query", "HKLM"}, "ok");

  struct Case {
    ToolRequest request;
    const char* message;
  };
  // The first three rows differ from the script by another, a missing and an additional argument,
  // so matching by prefix would be noticed. The last shows shell quoting in the message: blanks,
  // quotes and empty arguments are put in single quotes, and `it's` becomes `'it'\''s'`.
  const std::vector<Case> cases = {
      {{"reg", {"query", "HKCU"}}, "unscripted tool call: reg query HKCU"},
      {{"reg", {"query"}}, "unscripted tool call: reg query"},
      {{"reg", {"query", "HKLM", "/s"}}, "unscripted tool call: reg query HKLM /s"},
      {{"auditpol", {"/get", "/category:*", "a b", "it's", ""}},
       "unscripted tool call: auditpol /get /category:* 'a b' 'it'\\''s' ''"},
  };
  for (const Case& c : cases) {
    auto result = runner.run(c.request);
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error().kind, ToolFailure::CannotStart);
    EXPECT_EQ(result.error().message, c.message);
  }
}

TEST(FakeToolRunner, UnscriptedCallFailsTheTestByDefault) {
  // Static because the macro below runs its statement inside a function of its own, which cannot
  // use the test's ordinary local variables.
  static FakeToolRunner* runner;
  FakeToolRunner strict;
  runner = &strict;
  EXPECT_NONFATAL_FAILURE(runner->run({"wmic", {"os", "get", "Caption"}}),
                          "unscripted tool call: wmic os get Caption");
}

TEST(FakeToolRunner, ScopedFakeInstallsAndRestoresTheProcessWideRunner) {
  {
    ScopedFake<FakeToolRunner> fake;
    fake->on("netstat", {"-ano"}, "  TCP    0.0.0.0:135\r\n");
    EXPECT_EQ(&platform::tool_runner(), fake.get().get());
    EXPECT_EQ(platform::tool_runner().run({"netstat", {"-ano"}})->stdout_text,
              "  TCP    0.0.0.0:135\r\n");
    EXPECT_EQ(fake->requests().size(), 1u);
  }
  // Leaving the block has destroyed the fake, and the real runner must be back, or later tests
  // would reach a runner that is gone.
  EXPECT_EQ(&platform::tool_runner(), &platform::process_tool_runner());
}

}  // namespace
}  // namespace hx::test
