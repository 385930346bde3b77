#pragma once
// A reference tool's standard output, for the benchmarks that time tools beside the program.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/tool_runner.h"

namespace hx::bench {

// Throws when the tool cannot start or ends with a non-zero code.
inline std::string tool_output(const std::string& program, std::vector<std::string> args,
                               std::optional<std::string> input = std::nullopt) {
  platform::ToolRequest request{program, std::move(args), std::move(input),
                                std::chrono::minutes(10)};
  auto result = platform::tool_runner().run(request);
  if (!result) throw std::runtime_error(program + ": " + result.error().message);
  if (result->exit_code != 0) throw std::runtime_error(program + ": " + result->stderr_text);
  return result->stdout_text;
}

}  // namespace hx::bench
