// The walk up a process's parents and its judgement, on recorded wmic answers.

#include "modules/app_control/process_chain.h"

#include <gtest/gtest.h>

#include "fakes/fake_tool_runner.h"
#include "fakes/scoped_fake.h"
#include "support/expected_failure.h"

namespace hx::app_control {
namespace {

using test::failure_of;

// The fake runner compares arguments exactly, so this must match the query for one process word
// for word. It also lets a test count how often a given id was asked about.
std::vector<std::string> chain_query(std::uint32_t pid) {
  return {"process",
          "where",
          "ProcessId=" + std::to_string(pid),
          "get",
          "Name,ExecutablePath,ParentProcessId",
          "/format:csv"};
}

// The parent is kept as text so that a test can script answers no valid id would give, such as "x"
// or "+40".
struct Process {
  std::uint32_t pid;
  std::string name;
  std::string parent;  // as wmic writes it
};

// wmic's answers for `processes`; any other id is no instance.
void script_processes(test::FakeToolRunner& runner, const std::vector<Process>& processes) {
  // A walk may ask about a parent that is not in the list, as with the last process of line_of.
  // Such a query has to get through for the walk to end there normally.
  runner.allow_unscripted();
  for (const Process& p : processes) {
    // The columns come back in alphabetical order and not in the order asked for, with the
    // computer's name in front.
    runner.on("wmic", chain_query(p.pid),
              "\r\nNode,ExecutablePath,Name,ParentProcessId\r\nPC,C:\\bin\\" + p.name + "," +
                  p.name + "," + p.parent + "\r\n");
  }
}

// Each process is the child of the next. line_of(3, 50) gives 50 with parent 51, 51 with parent
// 52, and 52 with parent 53, which does not exist and so ends the walk.
std::vector<Process> line_of(std::uint32_t count, std::uint32_t first_pid = 100) {
  std::vector<Process> processes;
  for (std::uint32_t i = 0; i < count; ++i)
    processes.push_back(
        {first_pid + i, "p" + std::to_string(i) + ".exe", std::to_string(first_pid + i + 1)});
  return processes;
}

// Each case starts at process 50 and lists its processes from child to parent, so entry i is also
// the expected node i. The walk stops at an id it has already visited: in the loop 50, 40, 50 that
// leaves two nodes.
TEST(ProcessChain, WalksUpAndJudges) {
  const struct {
    const char* label;
    std::vector<Process> processes;
    std::size_t nodes;
    // The names in the reason are in lower case, so WINWORD.EXE appears as winword.exe, while the
    // chain keeps wmic's spelling. A pair counts anywhere in the chain, not just at the process
    // asked about.
    const char* reason;  // empty: not suspicious
  } cases[] = {
      {"no such process", {}, 0, ""},
      {"office started a shell",
       {{50, "cmd.exe", "40"}, {40, "WINWORD.EXE", "1"}, {1, "explorer.exe", "0"}},
       3,
       "cmd.exe spawned by winword.exe (potential living-off-the-land attack)"},
      {"a listed pair further up",
       {{50, "x.exe", "45"}, {45, "powershell.exe", "40"}, {40, "Outlook.exe", "0"}},
       3,
       "powershell.exe spawned by outlook.exe (potential living-off-the-land attack)"},
      {"an unlisted pair", {{50, "powershell.exe", "40"}, {40, "mshta.exe", "0"}}, 2, ""},
      {"a single process", {{50, "cmd.exe", "0"}}, 1, ""},
      {"a parent id that is no number", {{50, "cmd.exe", "x"}, {0, "WINWORD.EXE", "0"}}, 1, ""},
      {"a parent id with a plus",
       {{50, "cmd.exe", "+40"}, {40, "excel.exe", "0"}},
       2,
       "cmd.exe spawned by excel.exe (potential living-off-the-land attack)"},
      {"a loop", {{50, "a.exe", "40"}, {40, "b.exe", "50"}}, 2, ""},
      {"its own parent", {{50, "a.exe", "50"}}, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case needs a fresh runner, because all of them script process 50 and an answer from an
    // earlier case must not remain.
    test::ScopedFake<test::FakeToolRunner> runner;
    script_processes(*runner, c.processes);
    const auto chain = get_process_chain(50);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->target_pid, 50u);
    ASSERT_EQ(chain->chain.size(), c.nodes);
    for (std::size_t i = 0; i < c.nodes; ++i) {
      EXPECT_EQ(chain->chain[i].depth, i);
      EXPECT_EQ(chain->chain[i].name, c.processes[i].name);
      EXPECT_EQ(chain->chain[i].path, "C:\\bin\\" + c.processes[i].name);
    }
    // A chain is suspicious exactly when it has a reason.
    EXPECT_EQ(chain->suspicious, std::string(c.reason) != "");
    EXPECT_EQ(chain->reason, c.reason);
  }
}

// Five levels pass without remark and six are the first to be reported. A line of twelve is cut at
// ten nodes, so its reason says 10 and not 12.
TEST(ProcessChain, DepthAndTheLimitOfTenNodes) {
  const struct {
    std::uint32_t length;
    std::size_t nodes;
    const char* reason;
  } cases[] = {
      {5, 5, ""},
      {6, 6, "Deep process chain (6 levels) may indicate process injection"},
      {7, 7, "Deep process chain (7 levels) may indicate process injection"},
      {12, 10, "Deep process chain (10 levels) may indicate process injection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    test::ScopedFake<test::FakeToolRunner> runner;
    script_processes(*runner, line_of(c.length, 50));
    const auto chain = get_process_chain(50);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->chain.size(), c.nodes);
    EXPECT_EQ(chain->reason, c.reason);
    // Node i has the id 50 + i and the parent 51 + i. With ten nodes the last is process 59, so
    // its parent is 60.
    EXPECT_EQ(chain->chain.back().parent_pid, 50 + c.nodes);
    // The parent of the last node is asked about only when the walk did not stop at the limit.
    EXPECT_EQ(runner->count("wmic", chain_query(50 + static_cast<std::uint32_t>(c.nodes))),
              c.length == c.nodes ? 1u : 0u);
  }
}

// The two failures differ: id 0 is refused as an error, while a query that times out yields a
// valid chain without nodes that is not suspicious.
TEST(ProcessChain, PidZeroFailsAndAToolThatCannotRunEndsTheWalk) {
  test::ScopedFake<test::FakeToolRunner> runner;
  EXPECT_EQ(failure_of(get_process_chain(0)), "Invalid PID");
  // This has to come before the next walk, as it shows that id 0 was refused without asking wmic.
  EXPECT_TRUE(runner->requests().empty());
  runner->fail("wmic", chain_query(7), platform::ToolFailure::TimedOut);
  const auto chain = get_process_chain(7);
  ASSERT_TRUE(chain);
  EXPECT_TRUE(chain->chain.empty());
  EXPECT_FALSE(chain->suspicious);
  // Process 0 sent no request, so the first one is the query for process 7.
  EXPECT_EQ(runner->requests().at(0).timeout, std::chrono::seconds(10));
}

}  // namespace
}  // namespace hx::app_control
