#pragma once
// The bridge's one call into the dispatcher, kept apart from its Boost code: ipc/dispatcher.h
// brings standalone Asio 1.18, which declares the same global names as Boost.Asio 1.74, so no
// file may include both.

#include "ipc/reply.h"

namespace hx::ipc {
class Dispatcher;
}

namespace hx::shell::bridge_io {

// Runs the command; its reply comes through message.reply, possibly before this returns.
void dispatch_command(const ipc::Dispatcher& dispatcher, ipc::Message message);

}  // namespace hx::shell::bridge_io
