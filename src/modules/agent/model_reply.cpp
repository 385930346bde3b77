/*
 * Reads reply bodies under one size cap, either whole or as a stream of lines, and takes the code
 * fences off a finished reply. The whole-body readers keep "too large" apart from a failed
 * transfer in ReplyFault, so each caller can choose its wording. The streaming reader counts the
 * bytes itself and reports both cases as plain text.
 */
#include "modules/agent/model_reply.h"

#include <utility>

#include "core/text/unicode_text.h"
#include "modules/agent/stream_lines.h"

namespace hx::agent {

const std::string_view kReplyTooLarge = "The model's reply is over the 4 MiB limit and was dropped";

std::string ReplyFault::text(std::string_view prefix) const {
  if (too_large) return std::string(kReplyTooLarge);
  return std::string(prefix) + description;
}

std::expected<std::string, ReplyFault> read_model_reply(platform::HttpExchange& exchange) {
  auto read = exchange.read_up_to(kMaxModelReply);
  // Tested before the transfer failure, so a reply over the limit is reported as too large even if
  // both are set.
  if (read.over_limit) return std::unexpected(ReplyFault{true, {}});
  if (read.failure) return std::unexpected(ReplyFault{false, std::move(read.failure->description)});
  return std::move(read.bytes);
}

std::string failed_reply_body(platform::HttpExchange& exchange) {
  auto body = read_model_reply(exchange);
  if (body) return std::move(*body);
  return body.error().too_large ? std::string(kReplyTooLarge) : std::string();
}

std::expected<void, std::string> read_stream_lines(
    platform::HttpExchange& exchange, std::string_view prefix,
    const std::function<void(const std::vector<std::string>&)>& take) {
  LineSplitter splitter;
  std::size_t taken = 0;
  while (true) {
    auto chunk = exchange.next_chunk();
    if (!chunk) return std::unexpected(std::string(prefix) + chunk.error().description);
    if (!*chunk) break;
    taken += (*chunk)->size();
    // Checked before the splitter sees the piece, so none of the lines in the piece that crosses
    // the limit reach `take`. Exactly 4,194,304 bytes still pass.
    if (taken > kMaxModelReply) return std::unexpected(std::string(kReplyTooLarge));
    auto lines = splitter.feed(**chunk);
    if (!lines) return std::unexpected(std::string(prefix) + lines.error());
    take(*lines);
  }
  if (auto last = splitter.finish()) take({std::move(*last)});
  return {};
}

std::string_view strip_code_fences(std::string_view reply, FenceRule rule) {
  constexpr std::string_view kFence = "```";
  constexpr std::string_view kJsonFence = "```json";
  const auto strip_leading = [](std::string_view& text, std::string_view mark) {
    while (text.starts_with(mark)) text.remove_prefix(mark.size());
  };
  std::string_view text = core::trim_unicode_space(reply);
  if (rule == FenceRule::WhenFenced) {
    if (!text.starts_with(kFence)) return text;
    // For "```json\n{}\n```" this removes "```json", the loop below removes the closing "```", and
    // the last trim leaves "{}". The result is a view, so the reply's text must outlive it.
    strip_leading(text, text.starts_with(kJsonFence) ? kJsonFence : kFence);
  } else {
    // The longer mark goes first: stripping "```" first would leave the word "json" in front of
    // the content.
    strip_leading(text, kJsonFence);
    strip_leading(text, kFence);
  }
  while (text.ends_with(kFence)) text.remove_suffix(kFence.size());
  return core::trim_unicode_space(text);
}

}  // namespace hx::agent
