#pragma once
// The most of one reply that the assistant takes from a model service. The bytes are counted as
// they arrive, and a reply that goes past the limit ends its request with one failure text:
// nothing beyond it is read, held, shown, or sent back to a model with later messages. And the
// two ways a reply is read: line by line as it streams, and out of the code fence a model may
// wrap its JSON in.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_client.h"

namespace hx::agent {

inline constexpr std::size_t kMaxModelReply = 4 * 1024 * 1024;

// The failure of every reply past kMaxModelReply, whichever service and command it came to.
extern const std::string_view kReplyTooLarge;

// Why a reply could not be read whole.
struct ReplyFault {
  bool too_large = false;
  std::string description;  // the HTTP client's words when the transfer failed

  // kReplyTooLarge, or the client's words after the caller's prefix.
  [[nodiscard]] std::string text(std::string_view prefix = {}) const;
};

// The rest of the body as one text.
[[nodiscard]] std::expected<std::string, ReplyFault> read_model_reply(
    platform::HttpExchange& exchange);

// The body of an answer whose status is a failure, for the failure's text: as much as arrived
// within the limit (empty when the transfer failed), or kReplyTooLarge.
[[nodiscard]] std::string failed_reply_body(platform::HttpExchange& exchange);

// Reads a streamed body to its end, handing `take` the whole lines each piece completes (as
// LineSplitter gives them), then what followed the last line feed as one more line. Fails with
// kReplyTooLarge once the pieces add up past the limit, else with `prefix` and the client's or
// the splitter's words; the lines handed over before a failure stay handed over.
[[nodiscard]] std::expected<void, std::string> read_stream_lines(
    platform::HttpExchange& exchange, std::string_view prefix,
    const std::function<void(const std::vector<std::string>&)>& take);

// Which fence marks ("```", and the opener "```json") a model's reply loses.
enum class FenceRule {
  // Every leading opener, then every leading fence mark, then every trailing fence mark.
  EveryEnd,
  // Only a reply that begins with a fence mark: every leading repetition of the opener it begins
  // with ("```json", else "```"), then every trailing fence mark. Text before a fence keeps it.
  WhenFenced,
};

// The reply without white space at its ends, out of its fences by `rule`, trimmed again.
[[nodiscard]] std::string_view strip_code_fences(std::string_view reply, FenceRule rule);

}  // namespace hx::agent
