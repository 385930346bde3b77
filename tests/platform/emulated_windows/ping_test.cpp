// `ping` in Windows's words: goldens over a scripted ICMP echo, and real echoes to the loopback
// address (the only address any test sends a packet to).

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "platform/emulated_windows/tool_cases.h"
#include "platform/icmp_echo.h"
#include "support/temp_folder.h"
#include "support/text_pattern.h"

namespace hx::platform::emulated_windows {
// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function local to this file and would not link with the tool's definition.
std::unique_ptr<EmulatedTool> make_ping_tool();

namespace {

using std::chrono::microseconds;
using Echo = std::expected<std::optional<EchoReply>, std::string>;

// Resolves a few names and answers echoes from a script; nothing reaches the network.
class ScriptedEcho final : public IcmpEcho {
 public:
  // With may_open false the script plays a machine that forbids ICMP sockets, and its list of
  // echoes can then be empty.
  ScriptedEcho(std::vector<Echo> echoes, bool may_open = true)
      : echoes_(std::move(echoes)), may_open_(may_open) {}

  // Any other name is unresolvable. The numeric address maps to itself, so the tool can pass
  // either form through the same call.
  std::optional<std::string> resolve_ipv4(const std::string& host) override {
    if (host == "vpn.example.net" || host == "203.0.113.7") return "203.0.113.7";
    return std::nullopt;
  }

  // Each socket keeps a reference to this object, so the script must outlive the sockets it opens.
  std::expected<std::unique_ptr<EchoSocket>, std::string> open() override {
    if (!may_open_) return std::unexpected("Operation not permitted");
    return std::make_unique<Socket>(*this);
  }

 private:
  class Socket final : public EchoSocket {
   public:
    explicit Socket(ScriptedEcho& owner) : owner_(owner) {}
    Echo echo(const std::string&, std::uint16_t sequence, std::size_t,
              std::chrono::milliseconds) override {
      // The answer is chosen by sequence number and not by the order of calls, so it stays the
      // same even if echoes are sent from several threads. Sequence 1 reads entry 0; a number
      // beyond the script makes at() throw instead of inventing a reply.
      std::lock_guard lock(owner_.mutex_);
      return owner_.echoes_.at(sequence - 1);
    }

   private:
    ScriptedEcho& owner_;
  };

  std::mutex mutex_;
  std::vector<Echo> echoes_;
  bool may_open_;
};

// Swaps the process-wide echo for the length of a scope. Putting null back at the end is what lets
// a later test reach the real one. Copying is forbidden because the first copy destroyed would
// reset it while the other was still in use.
class ScopedEcho {
 public:
  explicit ScopedEcho(std::shared_ptr<IcmpEcho> echo) { set_icmp_echo(std::move(echo)); }
  ~ScopedEcho() { set_icmp_echo(nullptr); }
  ScopedEcho(const ScopedEcho&) = delete;
  ScopedEcho& operator=(const ScopedEcho&) = delete;
};

TEST(EmulatedPing, WritesRepliesTimeOutsAndStatisticsAsWindowsDoes) {
  // The first reply takes 12.4 ms, the second never comes and the third takes 0.8 ms, less than
  // the one millisecond Windows can show.
  ScopedEcho echo(std::make_shared<ScriptedEcho>(std::vector<Echo>{
      EchoReply{microseconds(12'400), 57}, std::nullopt, EchoReply{microseconds(800), 57}}));
  auto ping = make_ping_tool();
  // Only the first row sends echoes to the end of the script, and it succeeds although one of
  // three is lost. The other rows fail on the name or on the command line.
  test::expect_tool_cases(
      *ping, {
                 {{"-n", "3", "-w", "1000", "vpn.example.net"}, "mixed-replies.txt", 0},
                 {{"-n", "1", "no-such-host.invalid"}, "unresolvable.txt", 1},
                 {{"-n", "1"}, "no-target.txt", 1},
                 {{"-n", "0", "203.0.113.7"}, "bad-count.txt", 1},
                 {{"-n", "x", "203.0.113.7"}, "bad-count.txt", 1},
                 {{"203.0.113.7", "-w"}, "missing-value.txt", 1},
                 {{"-t", "203.0.113.7"}, "bad-option.txt", 1},
                 {{"vpn.example.net", "second.example"}, "two-targets.txt", 1},
             });
}

// The only echo is lost, so the exit code is 1, unlike the partial loss above. The row also mixes
// "/" and "-" options and accepts -4.
TEST(EmulatedPing, CountsAnEchoWithoutReplyAsLost) {
  ScopedEcho echo(std::make_shared<ScriptedEcho>(std::vector<Echo>{std::nullopt}));
  auto ping = make_ping_tool();
  test::expect_tool_cases(*ping,
                          {{{"-n", "1", "/w", "10", "-4", "203.0.113.7"}, "timed-out.txt", 1}});
}

TEST(EmulatedPing, IsAGeneralFailureWhereItMayNotSendEchoes) {
  // The script is empty, so sending an echo despite the failed open would throw.
  ScopedEcho echo(std::make_shared<ScriptedEcho>(std::vector<Echo>{}, false));
  auto ping = make_ping_tool();
  test::expect_tool_cases(*ping, {{{"-n", "2", "203.0.113.7"}, "general-failure.txt", 1}});
}

// No ScopedEcho here, so the packets really go to the loopback address. Times and TTL vary between
// machines, hence a pattern instead of a golden file.
TEST(EmulatedPing, EchoesTheLoopbackAddressForReal) {
  auto ping = make_ping_tool();
  test::TempFolder folder;
  EmulatedState state(state_file_in(folder.path()));
  for (const std::string target : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(target);
    auto answer = ping->run({"ping", {"-n", "2", "-w", "1000", target}}, state);
    ASSERT_TRUE(answer);
    // The brackets are escaped because this text becomes part of a pattern. A name is printed with
    // its address, a bare address alone.
    const std::string named = target == "127.0.0.1" ? "127.0.0.1" : "localhost \\[127.0.0.1\\]";
    const test::TextPattern expected(
        "\r\nPinging " + named +
        " with 32 bytes of data:\r\n"
        "(Reply from 127.0.0.1: bytes=32 time(<1|=[0-9]+)ms TTL=[0-9]+\r\n){2}"
        "\r\nPing statistics for 127.0.0.1:\r\n"
        "    Packets: Sent = 2, Received = 2, Lost = 0 \\(0% loss\\),\r\n"
        "Approximate round trip times in milli-seconds:\r\n"
        "    Minimum = [0-9]+ms, Maximum = [0-9]+ms, Average = [0-9]+ms\r\n");
    EXPECT_TRUE(expected.matches(answer->stdout_text)) << answer->stdout_text;
    EXPECT_EQ(answer->exit_code, 0);
  }
}

}  // namespace
}  // namespace hx::platform::emulated_windows
