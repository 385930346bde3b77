#include "cmd/register_all.h"

namespace hx::cmd {

void register_all_commands(ipc::Registry& /*registry*/) {
  // Each module adds its registration call here as its commands are built.
}

}  // namespace hx::cmd
