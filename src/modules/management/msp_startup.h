#pragma once
// What the desktop start-up asks of the management client, after the database is open and the
// emulated Windows host is in place.

#include <iosfwd>

#include "platform/standard_streams.h"

namespace hx::management {

// Reads "msp_config"; when it holds a configuration that is enabled and has a server URL, makes it
// the current one and starts the heartbeat task. Anything else (nothing stored, "", a text that is
// not the stored form) is passed over without a word. A key still kept in the setting by an older
// version is moved into the credential store first, and the setting rewritten without it once the
// store has it; a move that fails is said on `warnings` and the key stays in use.
void resume_msp_heartbeat(std::ostream& warnings = platform::standard_error());

}  // namespace hx::management
