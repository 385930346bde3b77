/*
 * Runs netsh through the given runner and converts both output streams to valid UTF-8. A non-zero
 * exit code still counts as success here, so callers must check it themselves.
 */
#include "modules/network/firewall_netsh.h"

#include <utility>

#include "core/text/unicode_text.h"
#include "platform/tool_runner.h"

namespace hx::network {

std::expected<NetshOutput, std::string> run_netsh(std::vector<std::string> words,
                                                  platform::ToolRunner& runner) {
  auto ran = runner.run({"netsh", std::move(words)});
  if (!ran) return std::unexpected(std::move(ran.error().message));
  return NetshOutput{ran->exit_code, core::lossy_utf8(ran->stdout_text),
                     core::lossy_utf8(ran->stderr_text)};
}

}  // namespace hx::network
