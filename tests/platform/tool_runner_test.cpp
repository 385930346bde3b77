/*
 * Runs real programs through process_tool_runner() and checks what comes back. A request carries
 * the program, its arguments and, if wanted, input text, a time limit and extra environment
 * entries. The result is either the exit code with both output texts, or an error whose kind tells
 * a failed start from a time-out. The tests need a Unix system with /bin/sh and the usual small
 * tools, and several of them move more data than a pipe holds to prove that input and outputs are
 * served together.
 */
#include "platform/tool_runner.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace hx::platform {
namespace {

using namespace std::chrono_literals;

ToolOutput ran(const ToolRequest& request) {
  ToolResult result = process_tool_runner().run(request);
  EXPECT_TRUE(result.has_value()) << request.program << ": " << result.error().message;
  // No exit code can be -999, so after a failed run the caller's own comparisons fail as well
  // instead of matching by chance.
  return result.value_or(ToolOutput{-999, {}, {}});
}

struct OutputCase {
  const char* label;
  ToolRequest request;
  int exit_code;
  const char* stdout_text;
  const char* stderr_text;
};

TEST(ToolRunner, CapturesOutputsAndExitStatus) {
  // echo puts one space between arguments, so the empty last argument shows as the space before
  // the newline. SIGTERM is 15, which makes 128 + 15 = 143. /bin/true exits without reading its 1
  // MiB of input, so writing to the closed pipe must neither fail the run nor end the test process
  // through SIGPIPE.
  const std::vector<OutputCase> cases = {
      {"arguments reach the tool literally, with no shell in between",
       {"/bin/echo", {"a  b", "\"double\"", "'single'", "$HOME", "*", "`id`;", ""}},
       0,
       "a  b \"double\" 'single' $HOME * `id`; \n",
       ""},
      {"program found on PATH", {"printf", {"%s|%s", "x y", "z"}}, 0, "x y|z", ""},
      {"stdin fed to the tool",
       {"/bin/cat", {}, "line one\nline two\n"},
       0,
       "line one\nline two\n",
       ""},
      {"no stdin text reads as empty input", {"/bin/cat", {}}, 0, "", ""},
      {"empty stdin text", {"/bin/cat", {}, ""}, 0, "", ""},
      {"non-zero exit is output, not failure", {"/bin/sh", {"-c", "exit 3"}}, 3, "", ""},
      {"stderr kept apart from stdout",
       {"/bin/sh", {"-c", "echo oops >&2; echo fine; exit 1"}},
       1,
       "fine\n",
       "oops\n"},
      {"death by signal reads as 128 + signal", {"/bin/sh", {"-c", "kill -TERM $$"}}, 143, "", ""},
      {"tool that ignores its input", {"/bin/true", {}, std::string(1 << 20, 'x')}, 0, "", ""},
      {"extra environment reaches the tool verbatim and replaces an inherited entry",
       {"/bin/sh",
        {"-c", "printf '%s|%s' \"$HX_TEST_VALUE\" \"$HOME\""},
        std::nullopt,
        kToolTimeLimit,
        {"HX_TEST_VALUE=a'b’c $(id); [*]", "HOME=/elsewhere"}},
       0,
       "a'b’c $(id); [*]|/elsewhere",
       ""},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ToolOutput output = ran(c.request);
    EXPECT_EQ(output.exit_code, c.exit_code);
    EXPECT_EQ(output.stdout_text, c.stdout_text);
    EXPECT_EQ(output.stderr_text, c.stderr_text);
  }
}

TEST(ToolRunner, StdinWithNulPassesThroughWhole) {
  // The length is 6 + 1 + 5 = 12. Without it the string would end at the NUL.
  const std::string input("before\0after", 12);
  EXPECT_EQ(ran({"/bin/cat", {}, input}).stdout_text, input);
}

struct StartFailureCase {
  const char* program;
  const char* message_part;
};

TEST(ToolRunner, ProgramThatCannotRunIsCannotStart) {
  // /etc/passwd exists but has no execute permission, which gives error 13 even for root. For the
  // empty name only the form of the message is checked, not the error number.
  const StartFailureCase cases[] = {
      {"hx-no-such-tool-on-path", "No such file or directory (os error 2)"},
      {"/nonexistent/dir/tool", "No such file or directory (os error 2)"},
      {"/etc/passwd", "Permission denied (os error 13)"},
      {"", "(os error"},
  };
  for (const StartFailureCase& c : cases) {
    const ToolResult result = process_tool_runner().run({c.program, {"arg"}});
    ASSERT_FALSE(result.has_value()) << c.program;
    EXPECT_EQ(result.error().kind, ToolFailure::CannotStart) << c.program;
    EXPECT_NE(result.error().message.find(c.message_part), std::string::npos)
        << c.program << ": " << result.error().message;
  }
}

TEST(ToolRunner, ToolPastItsTimeOutIsKilled) {
  const ToolRequest requests[] = {
      {"sleep", {"5"}, std::nullopt, 200ms},
      // Closes its outputs and carries on; only the exit wait can notice.
      {"/bin/sh", {"-c", "exec >&- 2>&-; sleep 5"}, std::nullopt, 200ms},
      // Never reads the input it is given, so the input pipe stays full.
      {"/bin/sh", {"-c", "sleep 5"}, std::string(4 << 20, 'x'), 200ms},
  };
  for (const ToolRequest& request : requests) {
    const ToolResult result = process_tool_runner().run(request);
    // The commands would run for 5 seconds and then exit normally, so a runner that merely waited
    // for them would return output and fail here.
    ASSERT_FALSE(result.has_value()) << request.args.back();
    EXPECT_EQ(result.error().kind, ToolFailure::TimedOut) << request.args.back();
  }
}

// Gone, or a zombie waiting for a reaper: either way no longer running.
bool stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // With no stat file the process has gone entirely, and the first read fails.
  if (!std::getline(stat, line)) return true;
  // The state letter stands two places after the name's closing parenthesis: in "123 (sleep) Z 1"
  // that is at 10 and the letter at 12. The last ')' is used because the name may contain one.
  const auto state_at = line.rfind(')') + 2;
  return state_at < line.size() && (line[state_at] == 'Z' || line[state_at] == 'X');
}

TEST(ToolRunner, TimeOutAlsoEndsWhatTheToolStarted) {
  const test::TempFolder folder;
  const std::string pid_file = (folder.path() / "grandchild.pid").string();
  // The first argument after a -c script becomes $0, so the shell writes its child's id to
  // pid_file. The wait keeps the shell itself alive until the time-out, and the limit of a full
  // second leaves it time to write the file.
  const ToolResult result = process_tool_runner().run(
      {"/bin/sh", {"-c", "sleep 30 & echo $! > \"$0\"; wait", pid_file}, std::nullopt, 1s});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ToolFailure::TimedOut);

  pid_t grandchild = 0;
  std::ifstream(pid_file) >> grandchild;
  ASSERT_GT(grandchild, 0) << "the tool did not record its child";
  // SIGKILL has been sent by now; give the kernel a moment to carry it out.
  for (int i = 0; i < 500 && !stopped(grandchild); ++i) std::this_thread::sleep_for(10ms);
  // The loop above waits at most 500 times 10 ms, about 5 seconds. The child sleeps for 30, so it
  // cannot have ended by itself in that time.
  EXPECT_TRUE(stopped(grandchild)) << "pid " << grandchild << " outlived the time-out";
  // After a failure the child is ended here, so it does not outlive the test.
  if (!stopped(grandchild)) kill(grandchild, SIGKILL);
}

TEST(ToolRunner, LargeOutputsAreCapturedWhole) {
  const std::string line = "0123456789abcdef\n";
  const ToolOutput output =
      ran({"/bin/sh", {"-c", "yes 0123456789abcdef | head -n 200000"}, std::nullopt, 60s});
  // 17 bytes times 200,000 lines is 3,400,000 bytes, many times what a pipe holds.
  ASSERT_EQ(output.stdout_text.size(), line.size() * 200000);
  // Comparing line by line reports the place of the first difference instead of printing megabytes
  // of text.
  for (std::size_t at = 0; at < output.stdout_text.size(); at += line.size()) {
    ASSERT_EQ(output.stdout_text.compare(at, line.size(), line), 0) << "at byte " << at;
  }
}

// The tool fills stderr before it reads any input, then echoes several pipe-fulls of input back:
// a runner that wrote all input before reading, or read one stream at a time, would hang here.
TEST(ToolRunner, BigInputAndBothOutputsTogetherDoNotDeadlock) {
  std::string input;
  // Counting upward makes nearly every stretch of the input different, so a lost, repeated or
  // swapped block shows in the comparison. It grows to at least 3 MiB.
  for (int i = 0; input.size() < (3u << 20); ++i) input += std::to_string(i) + '\n';
  const ToolOutput output =
      ran({"/bin/sh", {"-c", "head -c 2000000 /dev/zero | tr '\\0' e >&2; cat"}, input, 60s});
  EXPECT_EQ(output.exit_code, 0);
  EXPECT_EQ(output.stdout_text, input);
  EXPECT_EQ(output.stderr_text, std::string(2000000, 'e'));
}

TEST(ToolRunner, InstalledRunnerDefaultsToRealProcesses) {
  // The addresses are compared, so this holds only while no other runner is installed in this
  // process.
  EXPECT_EQ(&tool_runner(), &process_tool_runner());
  const ToolResult result = tool_runner().run({"/bin/echo", {"via the process-wide runner"}});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->stdout_text, "via the process-wide runner\n");
}

}  // namespace
}  // namespace hx::platform
