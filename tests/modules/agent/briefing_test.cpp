// The persona briefing with a fixed clock, machine and netstat: the prompt byte for byte, the one
// request to the model, what its reply becomes, and the figures of a machine that says little.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_fixture.h"
#include "fakes/fake_system_info.h"
#include "fakes/fake_tool_runner.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "modules/agent/briefing_reply.h"
#include "modules/agent/briefing_telemetry.h"
#include "platform/time_text.h"
#include "support/json_keys.h"

namespace hx::test {
namespace {

using namespace std::chrono;

// Both the scripted output and the scripted failures below are registered for this exact argument
// list, so they describe the same netstat call.
const std::vector<std::string> kNetstatAn = {"-an"};

// Gives the counts in kPrompt: three LISTENING rows (two IPv4, one IPv6) and two ESTABLISHED rows,
// one of which is loopback. The TIME_WAIT row and the UDP row, which has no state, add to neither
// count. A changed row here means a changed Network line there.
const std::string kNetstat =
    "\r\nActive Connections\r\n\r\n"
    "  Proto  Local Address          Foreign Address        State\r\n"
    "  TCP    0.0.0.0:135            0.0.0.0:0              LISTENING\r\n"
    "  TCP    0.0.0.0:445            0.0.0.0:0              LISTENING\r\n"
    "  TCP    127.0.0.1:5000         127.0.0.1:50001        ESTABLISHED\r\n"
    "  TCP    [::]:135               [::]:0                 LISTENING\r\n"
    "  TCP    10.0.0.5:50002         93.184.216.34:443      ESTABLISHED\r\n"
    "  TCP    10.0.0.5:50003         93.184.216.34:443      TIME_WAIT\r\n"
    "  UDP    0.0.0.0:500            *:*                    \r\n";

// Eighteen processes, seventeen names, upper case before lower.
const char* const kNames[] = {"systemd", "bash",  "Xorg",  "sshd",    "bash",  "cron",
                              "dbus",    "Agent", "init",  "kworker", "nginx", "postgres",
                              "redis",   "zsh",   "udevd", "vim",     "acpid", "Zebra"};

// The expected text follows from the fixture's figures. 16 GB total less 7 GB gives 9.0 GB used,
// and 9/16 is 56.25%, shown as 56%. The 18 processes include bash twice, so 17 distinct names are
// sorted by byte value and the first 15 are listed, which drops vim and zsh. The day is padded to
// two columns, hence the double space before 7. The telemetry ends in its own line break, which
// adds to the blank lines after it.
const std::string kPrompt =
    "You are HALVO, an elite AI cybersecurity analyst embedded in a desktop security suite.\n"
    "You speak in first person like a detective giving a status briefing \xE2\x80\x94 confident, "
    "observant,\n"
    "occasionally dramatic but always grounded in data.\n"
    "\n"
    "Here is the live telemetry from the system you're protecting:\n"
    "\n"
    "Current time: 12:05 AM on Sunday, June  7, 2026\n"
    "CPU usage: 37.5%\n"
    "Memory: 9.0 GB / 16.0 GB (56% used)\n"
    "Active processes: 18\n"
    "Network: 2 established connections, 3 listening ports\n"
    "Notable processes running: Agent, Xorg, Zebra, acpid, bash, cron, dbus, init, kworker, "
    "nginx, postgres, redis, sshd, systemd, udevd\n"
    "\n"
    "\n"
    "Write a short briefing (3-5 paragraphs, under 200 words total). Things to include:\n"
    "- Open with the time and a one-line mood read (\"Quiet night\" or \"Busy afternoon\")\n"
    "- Call out anything interesting: high CPU, many connections, suspicious process names\n"
    "- Mention specific numbers \xE2\x80\x94 processes, connections, memory\n"
    "- Sprinkle in one cybersecurity fact or tip naturally\n"
    "- Close with your assessment: is the system looking clean, or should the operator worry?\n"
    "- Tone: film-noir detective meets SOC analyst. Dry wit welcome.\n"
    "\n"
    "Also provide:\n"
    "1. A one-line HEADLINE (max 8 words, punchy)\n"
    "2. A MOOD: one of \"calm\", \"alert\", or \"critical\"\n"
    "\n"
    "Format your response as JSON:\n"
    "{\"headline\": \"...\", \"mood\": \"...\", \"narrative\": \"...\"}\n"
    "Return ONLY valid JSON, no markdown fences.";

// Fixes the inputs of a briefing before a test body runs: clock, CPU, memory, processes and tool
// runner are fakes, while env_ and the scripted ollama_ server come from AgentChat. Netstat is
// left unscripted here, so a test that gathers telemetry has to script its output or its failure
// first.
class Briefing : public AgentChat {
 protected:
  // Five minutes and nine seconds past midnight, so the tests can tell the 12-hour form (12:05 AM)
  // from the 24-hour one (00:05:09). The time zone is pinned to UTC because the expected texts
  // hold local time.
  Briefing() : clock_(platform::SystemTime(sys_days(2026y / June / 7d) + 5min + 9s)) {
    env_.set("TZ", "UTC");
    machine_->set_cpu_usage(37.5);
    machine_->set_memory(16ull << 30, 7ull << 30);
    std::vector<platform::ProcessSample> processes;
    // Distinct process ids keep the two bash entries apart as separate processes; they merge only
    // in the list of names.
    std::uint32_t pid = 1;
    for (const char* name : kNames) processes.push_back({.pid = pid++, .name = name});
    machine_->set_processes(processes);
  }

  // Gathers afresh on each call, so each call runs netstat again and uses up the next scripted
  // result.
  std::string telemetry() {
    return agent::telemetry_text(agent::gather_briefing_telemetry(clock_->now()));
  }

  ScopedFake<FixedClock> clock_;
  ScopedSystemInfo machine_;
  ScopedFake<FakeToolRunner> tools_;
};

// Follows one briefing from end to end: telemetry goes into the prompt, the prompt into a single
// request, and the fenced JSON reply into the fields of the answer.
TEST_F(Briefing, AsksTheModelOnceWithTheWholePromptAndAnswersItsReply) {
  tools_->on("netstat", kNetstatAn, kNetstat);
  // In these raw literals the backslashes are real characters. They act as JSON escapes inside the
  // reply body, so the command sees a line break after the opening fence and plain quotes.
  ollama_.script("POST", "/api/chat",
                 {ollama_reply(R"(```json\n{\"headline\":\"Quiet night\",\"mood\":\"alert\",)"
                               R"(\"narrative\":\"All <b>calm</b>.\"}\n```)")});
  const ipc::Json briefing = success("generate_halvo_briefing");
  // Compared as an ordered list, so a reordered field fails as well as a missing one.
  EXPECT_EQ(keys_of(briefing), (std::vector<std::string>{"briefing_id", "timestamp", "narrative",
                                                         "headline", "mood", "facts_count"}));
  // The id is the clock's time of day as HHMMSS: 00:05:09 gives 000509. Two briefings in the same
  // second of the day would share it.
  EXPECT_EQ(briefing["briefing_id"], "HB-000509");
  EXPECT_EQ(briefing["timestamp"], "2026-06-07 00:05:09");
  // Markup in the model's text reaches the caller unescaped, so escaping is not done at this
  // stage.
  EXPECT_EQ(briefing["narrative"], "All <b>calm</b>.");
  EXPECT_EQ(briefing["headline"], "Quiet night");
  EXPECT_EQ(briefing["mood"], "alert");
  // Equals the number of processes with duplicates counted, not the 17 distinct names or the 15
  // listed.
  EXPECT_EQ(briefing["facts_count"], 18);

  const auto requests = ollama_.requests();
  // Asserted rather than expected, because the checks below index the first request.
  ASSERT_EQ(requests.size(), 1u);
  const ipc::Json sent = sent_body(requests[0]);
  // The prompt travels as a lone user message; unlike a chat turn, no system message goes before
  // it.
  EXPECT_EQ(sent["messages"], (ipc::Json::array({{{"role", "user"}, {"content", kPrompt}}})));
  EXPECT_EQ(sent["model"], "mistral-large-3:675b");
  // Checked on the raw bytes because key order matters here. The temperature is 0.8, where a chat
  // turn sends 0.7.
  EXPECT_TRUE(requests[0].body.ends_with(
      R"("stream":false,"options":{"temperature":0.8,"num_predict":4096}})"))
      << requests[0].body;
  // The processes are read once, the CPU twice for its mean; the session is not started.
  EXPECT_EQ(machine_->process_reads(), 1u);
  EXPECT_EQ(machine_->memory_reads(), 1u);
  EXPECT_EQ(machine_->cpu_reads(), 2u);
  // A null session shows that a briefing leaves no trace in the conversation.
  EXPECT_EQ(success("get_agent_session"), nullptr);
}

// The failure text is the same one a chat turn gives for this reply, with no prefix that names the
// briefing.
TEST_F(Briefing, AModelFailureIsAnsweredUnchanged) {
  tools_->on("netstat", kNetstatAn, kNetstat);
  ollama_.script("POST", "/api/chat", {ScriptedReply::whole(404, "model not found", "text/plain")});
  EXPECT_EQ(failure("generate_halvo_briefing"), "Chat failed (404 Not Found): model not found");
}

// Every source fails or reports zero, yet each line is still present with a zero or an empty
// value, so the prompt keeps its shape.
TEST_F(Briefing, AMachineThatSaysLittleStillGivesSixLines) {
  const std::string time = "Current time: 12:05 AM on Sunday, June  7, 2026\n";
  // Missing, then hung past its time-out.
  tools_->fail("netstat", kNetstatAn, platform::ToolFailure::CannotStart)
      .fail("netstat", kNetstatAn, platform::ToolFailure::TimedOut);
  // A total of zero must not be divided by: the share used is given as 0%.
  machine_->set_memory(0, 0);
  // With no processors the usage reads 0.0%, although the fixture set 37.5.
  machine_->set_cpu_count(0);
  machine_->set_processes({});
  // This first call meets the netstat that cannot start. The empty process list leaves the label
  // with its trailing space.
  EXPECT_EQ(telemetry(), time +
                             "CPU usage: 0.0%\n"
                             "Memory: 0.0 GB / 0.0 GB (0% used)\n"
                             "Active processes: 0\n"
                             "Network: 0 established connections, 0 listening ports\n"
                             "Notable processes running: \n");
  // The second call meets the time-out, and the counts fall back to zero in the same way.
  EXPECT_TRUE(telemetry().find("Network: 0 established connections, 0 listening ports\n") !=
              std::string::npos);
  const auto runs = tools_->requests();
  // Two runs for two calls: a failed netstat is not tried again within one gathering.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].timeout, platform::kCheckToolTimeLimit);
}

// Needs no fixture, since the reader takes the reply's text and returns a headline, a mood and a
// narrative.
TEST(BriefingReply, CleansFencesAndFallsBackMemberByMember) {
  struct Case {
    std::string content;
    agent::BriefingReply read;
  };
  // The headline's fallback tells two situations apart: "Status Report" when the cleaned text is
  // valid JSON without a usable headline, "System Status Report" when it is not JSON. A missing or
  // non-string narrative becomes the whole cleaned text. The mood is not checked against the three
  // named in the prompt, so "spooky" passes through, and a missing or null one becomes "calm".
  // Repeated fences are stripped, text after the closing brace makes the whole reply plain text,
  // and the last of two equal keys wins.
  const Case cases[] = {
      {"  ```json\n{\"headline\":\"H\",\"mood\":\"critical\",\"narrative\":\"N\"}\n```  ",
       {"H", "critical", "N"}},
      {"```json```json\n{\"mood\":\"spooky\"}\n``````",
       {"Status Report", "spooky", "{\"mood\":\"spooky\"}"}},
      {"```\n{\"headline\":\"H\"}```", {"H", "calm", "{\"headline\":\"H\"}"}},
      {"  It was a quiet night.\n ", {"System Status Report", "calm", "It was a quiet night."}},
      {"{\"mood\":\"alert\"}", {"Status Report", "alert", "{\"mood\":\"alert\"}"}},
      {"[\"headline\",\"x\"]", {"Status Report", "calm", "[\"headline\",\"x\"]"}},
      {"\"just text\"", {"Status Report", "calm", "\"just text\""}},
      {"{\"headline\":\"H\"} and more",
       {"System Status Report", "calm", "{\"headline\":\"H\"} and more"}},
      {" \n\t", {"System Status Report", "calm", ""}},
      {"{\"headline\":7,\"mood\":null,\"narrative\":[\"N\"]}",
       {"Status Report", "calm", "{\"headline\":7,\"mood\":null,\"narrative\":[\"N\"]}"}},
      {"{\"mood\":\"calm\",\"mood\":\"critical\"}",
       {"Status Report", "critical", "{\"mood\":\"calm\",\"mood\":\"critical\"}"}},
  };
  for (const auto& c : cases) {
    // The failure messages print the raw content, which identifies the case that broke.
    const agent::BriefingReply read = agent::read_briefing_reply(c.content);
    EXPECT_EQ(read.headline, c.read.headline) << c.content;
    EXPECT_EQ(read.mood, c.read.mood) << c.content;
    EXPECT_EQ(read.narrative, c.read.narrative) << c.content;
  }
}

}  // namespace
}  // namespace hx::test
