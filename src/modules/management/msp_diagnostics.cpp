#include "modules/management/msp_diagnostics.h"

#include <iostream>
#include <memory>
#include <mutex>

namespace hx::management {
namespace {

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<const LineSink> sink;
};

// Never destroyed: a heartbeat task may still print while the process exits.
SinkSlot& slot() {
  static auto* instance = new SinkSlot();
  return *instance;
}

}  // namespace

void print_line(Channel channel, std::string_view line) {
  std::shared_ptr<const LineSink> sink;
  {
    std::lock_guard lock(slot().mutex);
    sink = slot().sink;
  }
  if (sink) {
    (*sink)(channel, std::string(line));
    return;
  }
  std::ostream& stream = channel == Channel::Out ? std::cout : std::cerr;
  stream << std::string(line) + "\n" << std::flush;
}

void set_line_sink(LineSink sink) {
  auto replacement = sink ? std::make_shared<const LineSink>(std::move(sink)) : nullptr;
  std::lock_guard lock(slot().mutex);
  slot().sink = std::move(replacement);
}

}  // namespace hx::management
