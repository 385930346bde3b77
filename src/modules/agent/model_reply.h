#pragma once
// The most of one reply that the assistant takes from a model service. The bytes are counted as
// they arrive, and a reply that goes past the limit ends its request with one failure text:
// nothing beyond it is read, held, shown, or sent back to a model with later messages.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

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

// A streamed body, piece by piece as it arrives, that fails once its pieces add up past the limit.
class ModelReplyStream {
 public:
  explicit ModelReplyStream(platform::HttpExchange& exchange) : exchange_(exchange) {}

  // The next piece; nothing once the body has ended.
  [[nodiscard]] std::expected<std::optional<std::string>, ReplyFault> next();

 private:
  platform::HttpExchange& exchange_;
  std::size_t taken_ = 0;
};

}  // namespace hx::agent
