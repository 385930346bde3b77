/*
 * The script maps a program with its exact argument list to a queue of answers, which on() and
 * fail() extend. A run passes the gate, records the request and takes the next answer for that
 * command. Without a match it returns an error naming the command and, unless the test allowed
 * that, reports a test failure. The mutex is taken only after the gate, so a held run does not
 * block scripting or inspection.
 */
#include "fakes/fake_tool_runner.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace hx::test {

FakeToolRunner& FakeToolRunner::on(std::string program, std::vector<std::string> args,
                                   platform::ToolResult result) {
  std::lock_guard lock(mutex_);
  // An entry is created and given its first answer under one lock, so run() never finds an empty
  // queue, for which size() - 1 would wrap round.
  script_[Command{std::move(program), std::move(args)}].queue.push_back(std::move(result));
  return *this;
}

FakeToolRunner& FakeToolRunner::on(std::string program, std::vector<std::string> args,
                                   std::string stdout_text, int exit_code,
                                   std::string stderr_text) {
  return on(std::move(program), std::move(args),
            platform::ToolResult(
                platform::ToolOutput{exit_code, std::move(stdout_text), std::move(stderr_text)}));
}

FakeToolRunner& FakeToolRunner::fail(std::string program, std::vector<std::string> args,
                                     platform::ToolFailure kind, std::string message) {
  return on(std::move(program), std::move(args),
            platform::ToolResult(std::unexpect, platform::ToolError{kind, std::move(message)}));
}

platform::ToolResult FakeToolRunner::run(const platform::ToolRequest& request) {
  gate_.pass();
  std::unique_lock lock(mutex_);
  requests_.push_back(request);
  if (auto found = script_.find(Command{request.program, request.args}); found != script_.end()) {
    Answers& answers = found->second;
    // With two answers the index goes 0, 1, 1 and so on. Since next stops at 2, a third answer
    // queued later is taken by the following call.
    const std::size_t index = std::min(answers.next, answers.queue.size() - 1);
    answers.next = index + 1;
    return answers.queue[index];
  }
  // The flag is copied so that the message and the test failure can be made without holding the
  // mutex.
  const bool report = report_unscripted_;
  lock.unlock();

  std::string message = "unscripted tool call: " + describe(request.program, request.args);
  if (report) ADD_FAILURE() << message;
  return std::unexpected(
      platform::ToolError{platform::ToolFailure::CannotStart, std::move(message)});
}

std::vector<platform::ToolRequest> FakeToolRunner::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FakeToolRunner::count(const std::string& program,
                                  const std::vector<std::string>& args) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(
      requests_.begin(), requests_.end(),
      [&](const platform::ToolRequest& r) { return r.program == program && r.args == args; }));
}

std::string FakeToolRunner::describe(const std::string& program,
                                     const std::vector<std::string>& args) {
  auto quoted = [](const std::string& word) {
    // An empty word is quoted as well, or it would vanish from the text.
    if (!word.empty() && word.find_first_of(" \t\n'\"\\") == std::string::npos) return word;
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting reopened: it's becomes 'it'\''s'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  std::string text = quoted(program);
  for (const std::string& arg : args) text += " " + quoted(arg);
  return text;
}

}  // namespace hx::test
