// The six service operations against a scripted `sc` and `net`: exact argument vectors, order of
// runs, failure texts and the reading of the state.

#include "modules/service/service_control.h"

#include <gtest/gtest.h>

#include "fakes/fake_tool_runner.h"
#include "fakes/scoped_fake.h"
#include "modules/service/sc_query.h"
#include "platform/process_context.h"

namespace hx::service {
namespace {

using platform::ToolFailure;
using Args = std::vector<std::string>;

// Runs the service operations against a fake tool runner that answers by program and exact
// argument vector, so an argument that differs in one character misses its script. Several answers
// for the same arguments are used up in order, and the last one goes on answering. Tests script
// the answers, call one operation, then compare its result or error text and the recorded runs.
// The state reader is also tested alone on raw query output.
const Args kQuery{"query", "HalvorixService"};
const Args kStop{"stop", "HalvorixService"};
const Args kStart{"start", "HalvorixService"};
const Args kDelete{"delete", "HalvorixService"};
const Args kDescription{"description", "HalvorixService",
                        "Provides real-time security monitoring and protection for Halvorix"};
// Each option and its value travel as one argument with the blank after "=" inside it. sc counts
// the reset period in seconds and the delays in milliseconds: one day, and three restarts after a
// minute each.
const Args kFailure{"failure", "HalvorixService", "reset= 86400",
                    "actions= restart/60000/restart/60000/restart/60000"};
// Serves as a probe for the rights to install: exit code 0 is read as can_install, anything else
// as not.
const Args kSession{"session"};

// The flags on the line after STATE include STOPPABLE, which must not be taken for a stopped
// service.
constexpr const char* kRunning =
    "\r\nSERVICE_NAME: HalvorixService \r\n"
    "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
    "        STATE              : 4  RUNNING \r\n"
    "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\r\n";
// Scripted together with exit code 1060, which makes the query a failed run.
constexpr const char* kMissing =
    "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
    "The specified service does not exist as an installed service.\r\n\r\n";

// Leaves out the runs of net and keeps the order, so a test can compare a whole sequence of sc
// calls at once.
std::vector<Args> sc_runs(const test::FakeToolRunner& runner) {
  std::vector<Args> runs;
  for (const auto& request : runner.requests()) {
    if (request.program == "sc") runs.push_back(request.args);
  }
  return runs;
}

// The service is registered with the path of the running executable, here the test program itself,
// so the expected path has to be looked up at run time.
Args create_args() {
  return {"create", "HalvorixService",
          "binPath= \"" + platform::executable_path()->string() + "\" --service",
          "DisplayName= Halvorix Protection Service", "start= auto"};
}

// Only the create run decides the result. The description run cannot start and the failure run
// exits with 1, yet the install succeeds, and the first of these does not keep the second from
// running.
TEST(ServiceControl, InstallCreatesThenDescribesThenSetsFailureActions) {
  test::ScopedFake<test::FakeToolRunner> sc;
  sc->on("sc", create_args(), "[SC] CreateService SUCCESS\r\n");
  sc->fail("sc", kDescription, ToolFailure::CannotStart);  // ignored
  sc->on("sc", kFailure, "", 1);                           // ignored
  EXPECT_TRUE(install_service());
  EXPECT_EQ(sc_runs(*sc), (std::vector{create_args(), kDescription, kFailure}));
}

// Windows can cut an unquoted service path at a blank. The quotes enclose the path alone, with
// --service outside them as an argument.
TEST(ServiceControl, TheBinaryPathIsQuotedEvenWithoutBlanks) {
  EXPECT_EQ(create_arguments("/opt/halvorix/halvorix")[2],
            "binPath= \"/opt/halvorix/halvorix\" --service");
  EXPECT_EQ(create_arguments("C:\\Program Files\\Halvorix\\halvorix.exe")[2],
            "binPath= \"C:\\Program Files\\Halvorix\\halvorix.exe\" --service");
}

TEST(ServiceControl, AFailedCreateEndsTheInstall) {
  test::ScopedFake<test::FakeToolRunner> sc;
  sc->on("sc", create_args(),
         "[SC] CreateService FAILED 1073:\r\n\r\nThe specified service already exists.\r\n\r\n",
         1073);
  // Standard error is empty here, so the reason comes from standard output, with its line breaks
  // and blank lines folded into single blanks and the end trimmed.
  EXPECT_EQ(install_service().error(),
            "Failed to create service: [SC] CreateService FAILED 1073: The specified service "
            "already exists.");
  // Nothing is described or configured for a service that was not created.
  EXPECT_EQ(sc_runs(*sc).size(), 1u);
}

TEST(ServiceControl, StandardErrorIsTheReasonWhenThereIsOne) {
  test::ScopedFake<test::FakeToolRunner> sc;
  sc->on("sc", kStart, "ignored on stdout", 5, "Access is denied.\r\n");
  // Text from standard error is passed on unfolded, with its line end, and standard output is then
  // left out.
  EXPECT_EQ(start_service().error(), "Failed to start service: Access is denied.\r\n");
  sc->on("sc", kStop, "", 1062, "");
  // With both outputs empty the message simply ends after its prefix.
  EXPECT_EQ(stop_service().error(), "Failed to stop service: ");
  sc->on("sc", kDelete, "", 1, std::string("bad \xff byte"));
  // The stop inside the uninstall fails too, with 1062, but the error reported is that of the
  // delete. The byte 0xff is not valid UTF-8 and comes out as the replacement character, EF BF BD.
  // The empty wait function keeps the test from sleeping.
  EXPECT_EQ(uninstall_service([](auto) {}).error(),
            "Failed to delete service: bad \xef\xbf\xbd byte");
}

TEST(ServiceControl, AnScThatCannotStartFailsTheDecidingRun) {
  test::ScopedFake<test::FakeToolRunner> sc;
  for (const auto& args : {create_args(), kStart, kStop, kDelete})
    sc->fail("sc", args, ToolFailure::CannotStart, "No such file or directory");
  // A tool that never started has no exit code or output, so the runner's own text is used, under
  // one prefix shared by all four operations.
  const std::string failed = "Failed to execute sc command: No such file or directory";
  EXPECT_EQ(install_service().error(), failed);
  EXPECT_EQ(start_service().error(), failed);
  EXPECT_EQ(stop_service().error(), failed);
  EXPECT_EQ(uninstall_service([](auto) {}).error(), failed);
}

TEST(ServiceControl, UninstallStopsWaitsTwoSecondsThenDeletes) {
  test::ScopedFake<test::FakeToolRunner> sc;
  // A service that is not running cannot be stopped, which must not prevent its removal.
  sc->on("sc", kStop, "[SC] ControlService FAILED 1062:\r\n\r\nThe service has not been started.",
         1062);
  sc->on("sc", kDelete, "[SC] DeleteService SUCCESS\r\n");
  std::vector<std::chrono::milliseconds> waits;
  EXPECT_TRUE(uninstall_service([&](std::chrono::milliseconds wait) {
    // Checked inside the wait itself: exactly one run so far proves that the pause falls between
    // stop and delete.
    EXPECT_EQ(sc_runs(*sc).size(), 1u);  // after the stop, before the delete
    waits.push_back(wait);
  }));
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(2)}));
  EXPECT_EQ(sc_runs(*sc), (std::vector{kStop, kDelete}));
}

// The exit code alone decides. The outputs still say pending, and neither call waits or asks for
// the state afterwards.
TEST(ServiceControl, StartAndStopRunOnce) {
  test::ScopedFake<test::FakeToolRunner> sc;
  sc->on("sc", kStart, "START_PENDING");
  sc->on("sc", kStop, "STOP_PENDING");
  EXPECT_TRUE(start_service());
  EXPECT_TRUE(stop_service());
  EXPECT_EQ(sc_runs(*sc), (std::vector{kStart, kStop}));
}

// The expected number of queries is part of each case: one decides whether the service is
// installed, and a second, run only if it is, reads the state.
struct StatusCase {
  const char* what;
  std::function<void(test::FakeToolRunner&)> script;
  ServiceStatus expected;
  std::size_t queries;
};

TEST(ServiceControl, StatusReadsTheQueryAndTheRightsProbe) {
  auto state = [](std::string line) { return "SERVICE_NAME: HalvorixService\r\n" + line; };
  // The rights probe is independent of the service, so can_install follows the exit code of net
  // even when nothing is installed. Pending states and output without a STATE line give "unknown".
  const StatusCase cases[] = {
      {"running",
       [](auto& r) {
         r.on("sc", kQuery, kRunning);
         r.on("net", kSession, "", 0);
       },
       {true, "running", true},
       2},
      {"stopped",
       [&](auto& r) {
         r.on("sc", kQuery, state("        STATE              : 1  STOPPED \r\n"));
         r.on("net", kSession, "", 2, "System error 5 has occurred.");
       },
       {true, "stopped", false},
       2},
      {"paused",
       [&](auto& r) {
         r.on("sc", kQuery, state("        STATE              : 7  PAUSED \r\n"));
         r.on("net", kSession, "", 0);
       },
       {true, "paused", true},
       2},
      {"starting",
       [&](auto& r) {
         r.on("sc", kQuery, state("        STATE              : 2  START_PENDING \r\n"));
         r.on("net", kSession, "", 0);
       },
       {true, "unknown", true},
       2},
      {"no STATE line",
       [](auto& r) {
         r.on("sc", kQuery, "RUNNING but not on a state line\r\n");
         r.on("net", kSession, "", 0);
       },
       {true, "unknown", true},
       2},
      {"second query cannot start",
       [](auto& r) {
         // The first query finds the service and the second cannot start, so it still counts as
         // installed and only its state is unknown.
         r.on("sc", kQuery, kRunning);
         r.fail("sc", kQuery, ToolFailure::CannotStart);
         r.fail("net", kSession, ToolFailure::CannotStart);
       },
       {true, "unknown", false},
       2},
      {"not installed",
       [](auto& r) {
         r.on("sc", kQuery, kMissing, 1060);
         r.on("net", kSession, "", 0);
       },
       {false, "not_installed", true},
       1},
      {"sc missing",
       [](auto& r) {
         // A query that cannot start reads the same as a missing service, and no second query is
         // tried.
         r.fail("sc", kQuery, ToolFailure::CannotStart);
         r.on("net", kSession, "", 2);
       },
       {false, "not_installed", false},
       1},
  };
  for (const auto& c : cases) {
    // A new runner for each case, so that scripts and counts do not carry over.
    test::ScopedFake<test::FakeToolRunner> runner;
    c.script(*runner);
    const auto status = get_service_status();
    EXPECT_EQ(status.installed, c.expected.installed) << c.what;
    EXPECT_EQ(status.status, c.expected.status) << c.what;
    EXPECT_EQ(status.can_install, c.expected.can_install) << c.what;
    EXPECT_EQ(runner->count("sc", kQuery), c.queries) << c.what;
  }
}

// The three answers are used in order: success, exit code 1060, timeout. Every kind of failure
// means not installed.
TEST(ServiceControl, InstalledIsWhetherTheQuerySucceeds) {
  test::ScopedFake<test::FakeToolRunner> runner;
  runner->on("sc", kQuery, kRunning);
  runner->on("sc", kQuery, kMissing, 1060);
  runner->fail("sc", kQuery, ToolFailure::TimedOut);
  EXPECT_TRUE(is_service_installed());
  EXPECT_FALSE(is_service_installed());
  EXPECT_FALSE(is_service_installed());
}

TEST(ScQueryState, TheFirstDecidingStateLineWins) {
  // The word decides, not the number: the last case has neither number nor colon and still reads
  // as running. A pending line decides nothing, so in the two-line case the search goes on to
  // RUNNING. STOP_PENDING does not contain STOPPED, nor PAUSE_PENDING PAUSED.
  const std::pair<const char*, const char*> cases[] = {
      {"        STATE              : 4  RUNNING \r\n", "running"},
      {"        STATE              : 1  STOPPED \r\n", "stopped"},
      {"        STATE              : 7  PAUSED \r\n", "paused"},
      {"        STATE              : 3  STOP_PENDING \r\n", "unknown"},
      {"        STATE              : 5  CONTINUE_PENDING \r\n", "unknown"},
      {"        STATE              : 6  PAUSE_PENDING \r\n", "unknown"},
      {"STATE: 3 STOP_PENDING\nSTATE: 4 RUNNING\n", "running"},
      {"state : 4 running\n", "unknown"},  // upper case only
      {"RUNNING\n", "unknown"},
      {"", "unknown"},
      {"STATE \xff RUNNING", "running"},
  };
  for (const auto& [output, state] : cases)
    EXPECT_EQ(service_state_from_query(output), state) << output;
}

}  // namespace
}  // namespace hx::service
