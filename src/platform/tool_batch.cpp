// The batch of a runner that keeps no state between runs: each run goes through it at once.

#include <memory>

#include "platform/tool_runner.h"

namespace hx::platform {
namespace {

class RunEachAtOnce final : public ToolBatch {
 public:
  explicit RunEachAtOnce(ToolRunner& runner) : runner_(runner) {}

  ToolResult run(const ToolRequest& request) override { return runner_.run(request); }
  std::expected<void, std::string> finish() override { return {}; }

 private:
  ToolRunner& runner_;
};

}  // namespace

std::unique_ptr<ToolBatch> ToolRunner::batch() {
  return std::make_unique<RunEachAtOnce>(*this);
}

}  // namespace hx::platform
