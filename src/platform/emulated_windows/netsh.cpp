// The emulated netsh: the Windows Firewall's profiles and rules ("advfirewall"), kept in the
// "firewall" area of the emulated state and printed as Windows prints them (CRLF, labels padded
// to column 38). Reading needs no rights; a change needs the state's elevated flag. The area is
// seeded on first use with the rules of a fresh Windows installation.
//
// The command line is read here; the commands are in netsh_profiles.cpp and netsh_rules.cpp, the
// area they keep in netsh_firewall_area.cpp.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/ascii_text.h"
#include "platform/emulated_windows/emulated_tool.h"
#include "platform/emulated_windows/netsh_commands.h"
#include "platform/emulated_windows/netsh_firewall_area.h"

namespace hx::platform::emulated_windows::netsh {
namespace {

bool is_word(std::span<const std::string> words, std::size_t index, std::string_view word) {
  return words.size() > index && ascii_lower(words[index]) == word;
}

bool changes_state(std::span<const std::string> words) {
  if (is_word(words, 1, "set")) return true;
  return is_word(words, 1, "firewall") &&
         (is_word(words, 2, "add") || is_word(words, 2, "delete") || is_word(words, 2, "set"));
}

Reply rule_command(StateDocument& document, std::span<const std::string> words) {
  if (!is_word(words, 3, "rule")) return not_found(words);
  const std::string verb = ascii_lower(words[2]);
  const auto rest = words.subspan(4);
  if (verb == "set") return set_rules(document, rest);
  auto params = read_params(rest);
  if (verb == "show")
    return params ? show_rules(firewall_area(document), *params) : not_valid(kShowUsage);
  if (verb == "add") return params ? add_rule(document, *params) : not_valid(kAddUsage);
  if (verb == "delete") return params ? delete_rules(document, *params) : not_valid(kDeleteUsage);
  return not_found(words);
}

Reply command(StateDocument& document, std::span<const std::string> words) {
  if (!is_word(words, 0, "advfirewall") || words.size() < 3) return not_found(words);
  if (is_word(words, 1, "show")) return show_profiles(firewall_area(document), words);
  if (is_word(words, 1, "set")) return set_profiles(document, words);
  if (is_word(words, 1, "firewall") && words.size() >= 4) return rule_command(document, words);
  return not_found(words);
}

class Netsh final : public EmulatedTool {
 public:
  std::string_view name() const override { return "netsh"; }

  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    Reply reply;
    // Only a change, and the first run that seeds the area, is written. A refused change leaves
    // the document as it was and writes nothing.
    auto ran = state.update_if([&](StateDocument& document) {
      const bool seeded = document.contains(kArea);
      reply = command(document, request.args);
      return !seeded || (changes_state(request.args) && reply.exit_code == 0);
    });
    if (!ran) return cannot_run(std::move(ran.error()));
    return ToolOutput{reply.exit_code, std::move(reply.out), ""};
  }

 private:
  [[nodiscard]] static ToolResult cannot_run(std::string why) {
    return std::unexpected(ToolError{ToolFailure::CannotStart, std::move(why)});
  }
};

}  // namespace
}  // namespace hx::platform::emulated_windows::netsh

namespace hx::platform::emulated_windows {

std::unique_ptr<EmulatedTool> make_netsh_tool() {
  return std::make_unique<netsh::Netsh>();
}

}  // namespace hx::platform::emulated_windows
