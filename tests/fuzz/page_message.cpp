// Messages from the page to the desktop shell. Whatever is accepted has a text command and
// numeric callback ids, and the reply script it leads to calls only "_<id>".

#include "shell/page_message.h"
#include "fuzz_input.h"
#include "ipc/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  auto message = shell::parse_page_message(fuzz::as_text(data, size));
  if (!message) return 0;
  fuzz::require(message->args.is_object(), "arguments are an object");
  const std::string script = shell::callback_script(message->callback, message->args);
  const std::string head = "(function(){var f=window['_" + std::to_string(message->callback) +
                           "'];if(typeof f==='function')f(";
  fuzz::require(script == head + ipc::to_compact(message->args) + ");})();",
                "the reply script only hands the value to the registered function");
  return 0;
}
