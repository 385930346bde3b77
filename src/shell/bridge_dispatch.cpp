/*
 * Moves the message into the dispatcher's invoke and returns nothing to the caller.
 */
#include "shell/bridge_dispatch.h"

#include "ipc/dispatcher.h"

namespace hx::shell::bridge_io {

void dispatch_command(const ipc::Dispatcher& dispatcher, ipc::Message message) {
  dispatcher.invoke(std::move(message));
}

}  // namespace hx::shell::bridge_io
