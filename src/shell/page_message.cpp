/*
 * Turns the text a page sends into a checked PageMessage and builds the script that answers it.
 * The callback ids join the two: parsing admits them only as 32-bit numbers, so callback_script
 * can put one into script source as plain digits.
 */
#include "shell/page_message.h"

#include <fmt/format.h>

#include "ipc/decode.h"

namespace hx::shell {

std::expected<PageMessage, std::string> parse_page_message(std::string_view text) {
  auto parsed = ipc::parse_strict(text);
  if (!parsed) return std::unexpected("malformed page message: " + parsed.error());
  if (!parsed->is_object()) return std::unexpected("malformed page message: not an object");
  if (const auto* key = ipc::first_duplicate_key(*parsed))
    return std::unexpected("malformed page message: duplicate field `" + *key + "`");
  PageMessage message;
  auto cmd = ipc::decode<std::string>(parsed->value("cmd", ipc::Json()));
  auto callback = ipc::decode<std::uint32_t>(parsed->value("callback", ipc::Json()));
  auto error = ipc::decode<std::uint32_t>(parsed->value("error", ipc::Json()));
  if (!cmd || !callback || !error)
    return std::unexpected("malformed page message: cmd, callback and error are required");
  message.cmd = std::move(*cmd);
  message.callback = *callback;
  message.error = *error;
  // The envelope fields leave the object before it becomes args, so {cmd, callback, error, path}
  // hands on only {path}.
  parsed->erase("cmd");
  parsed->erase("callback");
  parsed->erase("error");
  message.args = std::move(*parsed);
  return message;
}

// Doubled braces are fmt's escape for one. Id 7 looks up window['_7'], and when no function is
// there the script does nothing.
std::string callback_script(std::uint32_t id, const ipc::Json& value) {
  // JSON text is a valid script expression; the id is a number, never page text.
  return fmt::format("(function(){{var f=window['_{}'];if(typeof f==='function')f({});}})();", id,
                     ipc::to_compact(value));
}

}  // namespace hx::shell
