#include "modules/agent/page_events.h"

#include <exception>
#include <string>

#include "ipc/event_bus.h"

namespace hx::agent {

void emit_to_pages(std::string_view event, const ipc::Json& payload) {
  try {
    ipc::event_bus().emit(std::string(event), payload);
  } catch (const std::exception&) {
    // A page that could not be reached changes nothing.
  }
}

}  // namespace hx::agent
