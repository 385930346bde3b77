/*
 * Writes diagnostic lines to the standard streams or to a replacement sink. print_line copies the
 * shared pointer under the lock, so a sink replaced during a call lives until that call ends.
 */
#include "modules/management/msp_diagnostics.h"

#include <iostream>
#include <memory>

#include "core/state/guarded.h"

namespace hx::management {
namespace {

using SinkSlot = std::shared_ptr<const LineSink>;

core::Guarded<SinkSlot>& slot() {
  static auto* sink = new core::Guarded<SinkSlot>;
  return *sink;
}

}  // namespace

void print_line(Channel channel, std::string_view line) {
  // The sink runs after the lock, as it may take its time.
  const SinkSlot sink = slot().read([](const SinkSlot& held) { return held; });
  if (sink) {
    (*sink)(channel, std::string(line));
    return;
  }
  std::ostream& stream = channel == Channel::Out ? std::cout : std::cerr;
  stream << std::string(line) + "\n" << std::flush;
}

void set_line_sink(LineSink sink) {
  // An empty function becomes a null pointer, which print_line takes as the standard streams.
  auto replacement = sink ? std::make_shared<const LineSink>(std::move(sink)) : nullptr;
  slot().reset(std::move(replacement));
}

}  // namespace hx::management
