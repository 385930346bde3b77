#include "modules/agent/model_reply.h"

#include <utility>

namespace hx::agent {

const std::string_view kReplyTooLarge = "The model's reply is over the 4 MiB limit and was dropped";

std::string ReplyFault::text(std::string_view prefix) const {
  if (too_large) return std::string(kReplyTooLarge);
  return std::string(prefix) + description;
}

std::expected<std::string, ReplyFault> read_model_reply(platform::HttpExchange& exchange) {
  auto read = exchange.read_up_to(kMaxModelReply);
  if (read.over_limit) return std::unexpected(ReplyFault{true, {}});
  if (read.failure) return std::unexpected(ReplyFault{false, std::move(read.failure->description)});
  return std::move(read.bytes);
}

std::string failed_reply_body(platform::HttpExchange& exchange) {
  auto body = read_model_reply(exchange);
  if (body) return std::move(*body);
  return body.error().too_large ? std::string(kReplyTooLarge) : std::string();
}

std::expected<std::optional<std::string>, ReplyFault> ModelReplyStream::next() {
  auto chunk = exchange_.next_chunk();
  if (!chunk) return std::unexpected(ReplyFault{false, std::move(chunk.error().description)});
  if (*chunk) {
    taken_ += (*chunk)->size();
    if (taken_ > kMaxModelReply) return std::unexpected(ReplyFault{true, {}});
  }
  return std::move(*chunk);
}

}  // namespace hx::agent
