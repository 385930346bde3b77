// `ping [-n count] [-w timeout] [-4] target`: resolves the target with the system's resolver and
// sends real ICMP echo requests where this process may send them, one a second, written as
// Windows writes its replies, time-outs and statistics. Where it may not send them each echo is a
// "General failure.". Only IPv4 is spoken.

#include <algorithm>
#include <charconv>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/emulated_windows/emulated_tool.h"
#include "platform/icmp_echo.h"

namespace hx::platform::emulated_windows {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Both the size asked of each echo and the number printed in the banner and in every reply line.
constexpr std::size_t kPayloadBytes = 32;
constexpr auto kInterval = std::chrono::seconds(1);
constexpr const char* kPingUsage =
    "\r\n"
    "Usage: ping [-t] [-a] [-n count] [-l size] [-f] [-i TTL] [-v TOS]\r\n"
    "            [-r count] [-s count] [[-j host-list] | [-k host-list]]\r\n"
    "            [-w timeout] [-R] [-S srcaddr] [-c compartment] [-p]\r\n"
    "            [-4] [-6] target_name\r\n"
    "\r\n"
    "Options:\r\n"
    "    -n count       Number of echo requests to send.\r\n"
    "    -w timeout     Timeout in milliseconds to wait for each reply.\r\n"
    "    -4             Force using IPv4.\r\n"
    "\r\n";

// The initial values stand when an option is absent. An empty target means none has been read yet.
struct PingArgs {
  std::uint32_t count = 4;
  std::uint32_t timeout_ms = 4000;
  std::string target;
};

ToolOutput refused(std::string text) {
  return ToolOutput{1, std::move(text), ""};
}

// The whole text must be one unsigned decimal number: "12x", "-1", "" and "4294967296" (past 32
// bits) all give none.
[[nodiscard]] std::optional<std::uint32_t> number(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The error is a finished ToolOutput, which run returns unchanged. Options and target may come in
// any order, and a repeated option keeps its last value.
[[nodiscard]] std::expected<PingArgs, ToolOutput> read_args(const std::vector<std::string>& args) {
  PingArgs read;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" or "/" is too short to be an option and is taken as the target.
    const bool option = arg.size() >= 2 && (arg[0] == '-' || arg[0] == '/');
    if (!option) {
      if (!read.target.empty()) return std::unexpected(refused("Bad parameter " + arg + ".\r\n"));
      read.target = arg;
      continue;
    }
    const std::string flag = arg.substr(1);
    // Accepted without effect, since run resolves to IPv4 in any case.
    if (flag == "4") continue;
    if (flag != "n" && flag != "w")
      return std::unexpected(refused("Bad option " + arg + ".\r\n" + kPingUsage));
    // Must come before args[++i] below, which would otherwise read past the end.
    if (i + 1 == args.size())
      return std::unexpected(refused("Value must be supplied for option " + arg + ".\r\n"));
    auto value = number(args[++i]);
    // A timeout of 0 is valid but a count of 0 is not, so a run that parses attempts at least one
    // echo.
    const std::uint32_t lowest = flag == "n" ? 1 : 0;
    if (!value || *value < lowest)
      return std::unexpected(refused(fmt::format(
          "Bad value for option {}, valid range is from {} to 4294967295.\r\n", arg, lowest)));
    (flag == "n" ? read.count : read.timeout_ms) = *value;
  }
  if (read.target.empty()) return std::unexpected(refused("IP address must be specified.\r\n"));
  return read;
}

// times_ms gets one entry per reply, so its size is the received count. It must not exceed sent,
// or the unsigned subtraction in statistics would wrap.
struct Tally {
  std::uint32_t sent = 0;
  std::vector<std::uint64_t> times_ms;
};

std::string reply_line(const std::string& address, const EchoReply& reply) {
  // The cast drops fractions: 0.9 ms becomes 0 and prints "time<1ms", 1.9 ms prints "time=1ms".
  const auto ms = std::chrono::duration_cast<milliseconds>(reply.round_trip).count();
  const std::string time = ms == 0 ? "time<1ms" : fmt::format("time={}ms", ms);
  return fmt::format("Reply from {}: bytes={} {} TTL={}\r\n", address, kPayloadBytes, time,
                     reply.ttl);
}

std::string statistics(const std::string& address, const Tally& tally) {
  const std::uint32_t received = static_cast<std::uint32_t>(tally.times_ms.size());
  const std::uint32_t lost = tally.sent - received;
  // The loss is rounded down, so 1 lost of 3 shows 33%. 100ull makes the product 64-bit, as lost *
  // 100 could overflow 32 bits.
  std::string out = fmt::format(
      "\r\nPing statistics for {}:\r\n    Packets: Sent = {}, Received = {}, Lost = {} ({}% "
      "loss),\r\n",
      address, tally.sent, received, lost, tally.sent == 0 ? 0 : lost * 100ull / tally.sent);
  // Without replies there is no minimum or maximum to dereference, and the average would divide by
  // zero.
  if (received == 0) return out;
  std::uint64_t sum = 0;
  for (auto ms : tally.times_ms) sum += ms;
  return out + fmt::format(
                   "Approximate round trip times in milli-seconds:\r\n    Minimum = {}ms, "
                   "Maximum = {}ms, Average = {}ms\r\n",
                   *std::ranges::min_element(tally.times_ms),
                   *std::ranges::max_element(tally.times_ms), sum / received);
}

class PingTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "ping"; }

  ToolResult run(const ToolRequest& request, EmulatedState&) override {
    auto args = read_args(request.args);
    if (!args) return args.error();
    auto& echo = icmp_echo();
    auto address = echo.resolve_ipv4(args->target);
    if (!address)
      return refused("Ping request could not find host " + args->target +
                     ". Please check the name and try again.\r\n");
    std::string out =
        args->target == *address
            ? fmt::format("\r\nPinging {} with {} bytes of data:\r\n", *address, kPayloadBytes)
            : fmt::format("\r\nPinging {} [{}] with {} bytes of data:\r\n", args->target, *address,
                          kPayloadBytes);
    // A failure to open does not end the run: it is kept and turned into a failed echo on each
    // pass below.
    auto socket = echo.open();
    Tally tally;
    const auto started = steady_clock::now();
    for (std::uint32_t n = 0; n < args->count; ++n) {
      const auto sent_at = steady_clock::now();
      // Checked only before an echo, so a wait already begun is not cut short. On expiry the text
      // gathered so far is dropped and only the error is returned.
      if (sent_at - started > request.timeout)
        return std::unexpected(ToolError{ToolFailure::TimedOut, "ping ran past its time-out"});
      ++tally.sent;
      // Two layers: an outer error means the echo failed, an empty inner value means no reply came
      // in time.
      auto reply = socket ? (*socket)->echo(*address, static_cast<std::uint16_t>(n + 1),
                                            kPayloadBytes, milliseconds(args->timeout_ms))
                          : std::unexpected(socket.error());
      if (!reply) {
        out += "General failure.\r\n";
      } else if (!*reply) {
        out += "Request timed out.\r\n";
      } else {
        out += reply_line(*address, **reply);
        tally.times_ms.push_back(static_cast<std::uint64_t>(
            std::chrono::duration_cast<milliseconds>((*reply)->round_trip).count()));
      }
      // Timed from the send, not the reply: after a 300 ms echo it sleeps about 700 ms, after one
      // longer than a second not at all. The last echo has no pause after it.
      if (n + 1 < args->count) std::this_thread::sleep_until(sent_at + kInterval);
    }
    out += statistics(*address, tally);
    // One reply is enough for exit code 0, however many echoes were lost.
    return ToolOutput{tally.times_ms.empty() ? 1 : 0, out, ""};
  }
};

}  // namespace

std::unique_ptr<EmulatedTool> make_ping_tool() {
  return std::make_unique<PingTool>();
}

}  // namespace hx::platform::emulated_windows
