// run_command_with_args against real /bin/sh scripts, and the time it gives a tool.

#include <gtest/gtest.h>

#include <chrono>

#include "fakes/fake_tool_runner.h"
#include "fakes/scoped_fake.h"
#include "modules/flagship/command_runner.h"

namespace hx::flagship {
namespace {

using namespace std::chrono_literals;

TEST(CommandRunner, CollectsOutputAndErrorsOfRealPrograms) {
  struct Case {
    std::string script;
    bool success;
    std::string output;
  };
  const std::vector<Case> cases{
      {"echo 'access denied' >&2; exit 1", false, "access denied"},
      {"printf 'done\\n\\r\\n\\n'", true, "done"},
      {"printf '  padded\\t\\n'", true, "padded"},
      // Standard output keeps its own line feed; the error text follows on a line of its own.
      {"echo out; echo err >&2", true, "out\n\nerr"},
      {"printf out; echo err >&2; exit 3", false, "out\nerr"},
      {"exit 0", true, ""},
      {"printf 'bad \\377 byte'", true, "bad \xEF\xBF\xBD byte"},
      // An argument reaches the program as one word, never through a shell.
      {"printf '%s|' \"$0\"", true, "one; rm -rf / $(x)|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const CommandOutcome outcome =
        run_command_with_args("/bin/sh", {"-c", c.script, "one; rm -rf / $(x)"});
    EXPECT_EQ(outcome.success, c.success);
    EXPECT_EQ(outcome.output, c.output);
  }
}

TEST(CommandRunner, AProgramThatCannotStartIsAFailureNamingIt) {
  const CommandOutcome outcome = run_command_with_args("/no/such/program-hx", {"x"});
  EXPECT_FALSE(outcome.success);
  EXPECT_TRUE(outcome.output.starts_with("Failed to spawn /no/such/program-hx: "))
      << outcome.output;
}

TEST(CommandRunner, AHungProgramIsKilledAtItsTimeOutAndFails) {
  const CommandOutcome outcome = run_command_with_args("/bin/sh", {"-c", "sleep 600"}, 300ms);
  EXPECT_FALSE(outcome.success);
  EXPECT_TRUE(outcome.output.starts_with("Timed out: ")) << outcome.output;
}

// A response action is no quick check: its tool gets the time any tool may take.
TEST(CommandRunner, AnActionsToolHasTheWholeToolTimeLimit) {
  test::ScopedFake<test::FakeToolRunner> runner;
  runner->on("reg", {"query", "HKCU"}, "");
  (void)run_command_with_args("reg", {"query", "HKCU"});  // only the request it made matters
  ASSERT_EQ(runner->requests().size(), 1u);
  EXPECT_EQ(runner->requests()[0].timeout, 30s);
}

}  // namespace
}  // namespace hx::flagship
